// The Currency tab with a cached rate set as a user sees it, in the light and
// the dark theme, drawn on a virtual X display and saved to the build tree
// ("screenshots/tallyo_currency_<theme>.png") for a person to look at.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/preferences.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_instruction_box.h"
#include "studios/calc/currency_tab.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"
#include "window/look/window_style.h"

#include <QFile>
#include <QVBoxLayout>

namespace {

// Both themes are drawn at this width, so comparing their sizes comes down to the height each
// layout needs.
constexpr int PICTURE_WIDTH = 720;

QString shot_name(bool dark)
{
    return dark ? QStringLiteral("tallyo_currency_dark") : QStringLiteral("tallyo_currency_light");
}

QString shot_path(bool dark)
{
    return cvn::test::screenshot_folder() + QLatin1Char('/') + shot_name(dark) + QStringLiteral(".png");
}

// Builds the tab in a throwaway window, saves its picture and returns the picture's size. The
// locals go in reverse order, so the window takes the tab with it before the preferences that the
// tab was given a pointer to.
QSize shoot(bool dark)
{
    cvn::test::TempTree tree;
    // Written before the preferences open the file. The rates are JSON strings with EUR at 1 as
    // the base, so one euro is 1.0830 USD here.
    tree.make_file("preferences.json", R"({"tallyo_rates": {"date": "2024-03-01", "retrieved_at": "2024-03-01T15:00:00+00:00",
        "rates": {"EUR": "1", "SGD": "1.4563", "MYR": "5.1420", "USD": "1.0830", "GBP": "0.85773", "JPY": "162.55"}}})");
    cvn::Preferences preferences(tree.path("preferences.json"));

    QWidget window;
    window.setProperty(cvn::ui::DARK_MODE_PROPERTY, dark);
    window.setStyleSheet(cvn::window_stylesheet(dark, QStringLiteral("ocean")));
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("StudioPanel"));
    auto* panel_layout = new QVBoxLayout(panel);
    // Both callbacks do nothing, so whatever the tab hands to them is dropped.
    panel_layout->addWidget(new cvn::calc::CurrencyTab(&preferences, {[](const QString&, const std::function<QString()>&) {}, [](const QString&) {}}));
    cvn::ui::apply_studio_accent(panel, QStringLiteral("calc"));
    layout->addWidget(panel);
    // heightForWidth is -1 when the layout's height does not depend on its width; the maximum then
    // falls back to the size hint.
    const auto fit = [&window] {
        window.resize(PICTURE_WIDTH, std::max(window.sizeHint().height(), window.heightForWidth(PICTURE_WIDTH)));
    };
    fit();
    window.show();
    QApplication::processEvents();
    // Showing the window polishes the widgets, and the style sheet can change their size hints
    // then, so the height is measured again.
    fit();
    return cvn::test::save_screenshot(window, shot_name(dark)).size();
}

}  // namespace

class TestCurrencyTabPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void both_themes()
    {
        // Without an X display this run only supervises: it removes earlier pictures, so that old
        // files cannot pass for new ones, has the drawing done in a child under a virtual display,
        // and checks the files left behind.
        if (!cvn::test::on_x_display()) {
            for (bool dark : {false, true})
                QFile::remove(shot_path(dark));
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QStringLiteral("both_themes"));
            QVERIFY2(run.ok, qPrintable(run.output));
            const QImage light(shot_path(false));
            const QImage dark(shot_path(true));
            QVERIFY(!light.isNull() && !dark.isNull());
            QCOMPARE(dark.size(), light.size());
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        const QSize light = shoot(false);
        QVERIFY(light.isValid());
        // A theme may change colours but not the layout.
        QCOMPARE(shoot(true), light);
    }
};

CVN_TEST_MAIN(TestCurrencyTabPictures)
#include "tst_currency_tab_pictures.moc"
