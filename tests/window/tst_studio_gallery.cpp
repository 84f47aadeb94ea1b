// Pictures of the Studio kit as a user sees it: for every Studio kind, a panel
// with one of every kit widget in the light and the dark theme, drawn on a
// virtual X display with the shipped font and saved to the build tree
// ("screenshots/studio_kit_<kind>_<theme>.png") for a person to look at.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/theme.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/studio_kit_page.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"
#include "window/look/window_style.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>

namespace {

constexpr int GALLERY_WIDTH = 960;

QString shot_name(const QString& kind, bool dark)
{
    return QStringLiteral("studio_kit_%1_%2").arg(kind, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + QLatin1Char('/') + name + QStringLiteral(".png");
}

// One picture; its size, so that the two themes can be compared.
QSize shoot(const QString& kind, bool dark)
{
    QWidget window;
    window.setProperty(cvn::ui::DARK_MODE_PROPERTY, dark);
    window.setStyleSheet(cvn::window_stylesheet(dark, QStringLiteral("ocean")));
    auto* row = new QHBoxLayout(&window);
    row->addWidget(cvn::test::build_studio_kit_page(kind, &window).panel);
    // A top-level window does not ask its flow rows how high they wrap, and
    // the narrow output row wraps only once laid out: measure twice.
    const auto fit = [&window] {
        window.resize(GALLERY_WIDTH, std::max(window.sizeHint().height(), window.heightForWidth(GALLERY_WIDTH)));
    };
    fit();
    window.show();
    QApplication::processEvents();
    fit();
    const QImage shot = cvn::test::save_screenshot(window, shot_name(kind, dark));
    return shot.size();
}

}  // namespace

class TestStudioGallery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_kind_in_both_themes()
    {
        if (!cvn::test::on_x_display()) {
            for (const cvn::ui::StudioKind& kind : cvn::ui::STUDIO_LAUNCHERS) {
                for (bool dark : {false, true})
                    QFile::remove(shot_path(shot_name(QLatin1String(kind.kind), dark)));
            }
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QStringLiteral("every_kind_in_both_themes"));
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const cvn::ui::StudioKind& kind : cvn::ui::STUDIO_LAUNCHERS) {
                const QImage light(shot_path(shot_name(QLatin1String(kind.kind), false)));
                const QImage dark(shot_path(shot_name(QLatin1String(kind.kind), true)));
                QVERIFY2(!light.isNull() && !dark.isNull(), kind.kind);
                QCOMPARE(dark.size(), light.size());
            }
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        for (const cvn::ui::StudioKind& kind : cvn::ui::STUDIO_LAUNCHERS) {
            const QSize light = shoot(QLatin1String(kind.kind), false);
            QVERIFY(light.isValid());
            QCOMPARE(shoot(QLatin1String(kind.kind), true), light);
        }
    }
};

CVN_TEST_MAIN(TestStudioGallery)
#include "tst_studio_gallery.moc"
