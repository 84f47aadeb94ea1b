// Folivo as a user sees it, on a virtual X display with the Studio font: a
// three-page form at 100 %, a turned page, 50 % and 200 %, and Fill & Sign
// with its field highlights, in the light and the dark theme
// ("screenshots/folivo_<state>_<theme>.png", and the first state also in a
// 720 px window). Each picture is also measured: every button and field of
// the panel is whole and inside it, and the page sits in the middle of its view.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "studios/studio_factories.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>

#include <functional>

using cvn::studios::PdfEditStudio;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

struct Shot {
    QString state;
    QSize window;
    // Brings the panel into the state, then waits for its page.
    std::function<void(PdfEditStudio&)> prepare;
};

bool page_shown(PdfEditStudio& panel)
{
    return QTest::qWaitFor([&] { return panel.previews().running().isEmpty() && !panel.current_image().isNull(); },
                           60'000);
}

const QSize WIDE{1450, 800};

QList<Shot> shots()
{
    return {
        {"page", WIDE, [](PdfEditStudio& panel) { panel.page_list->setCurrentRow(0); }},
        {"page_narrow", {720, 800}, [](PdfEditStudio& panel) { panel.page_list->setCurrentRow(0); }},
        {"rotated", WIDE,
         [](PdfEditStudio& panel) {
             panel.page_list->setCurrentRow(1);
             panel.rotate();
         }},
        {"zoom50", WIDE,
         [](PdfEditStudio& panel) {
             panel.page_list->setCurrentRow(0);
             panel.zoom->setValue(50);
         }},
        {"zoom200", WIDE, [](PdfEditStudio& panel) { panel.zoom->setValue(200); }},
        {"fill_sign", WIDE,
         [](PdfEditStudio& panel) {
             panel.zoom->setValue(100);
             panel.mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);
         }},
    };
}

QString shot_name(const QString& state, bool dark)
{
    return QStringLiteral("folivo_%1_%2").arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QStringList every_shot()
{
    QStringList names;
    for (const bool dark : {false, true}) {
        for (const Shot& shot : shots())
            names.append(shot_name(shot.state, dark));
    }
    return names;
}

QByteArray three_page_form()
{
    cvn::test::PdfBuilder pdf;
    QPDFObjectHandle first = pdf.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Application form"));
    pdf.text_field(first, QStringLiteral("Full name"), {72, 600, 320, 624});
    pdf.check_box(first, QStringLiteral("Agree"), {72, 560, 88, 576}, false);
    pdf.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Terms"));
    pdf.add_page({0, 0, 792, 612}, std::nullopt, std::nullopt, QStringLiteral("Schedule"));
    return pdf.bytes();
}

// Every button and field of the panel as wide as it needs and within its
// width (the controls below scroll, so only the width is measured).
void check_controls_fit(const PdfEditStudio& panel)
{
    for (const QWidget* widget : panel.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&panel)
            || !(qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)))
            continue;
        // The mode row scrolls within its own strip, which must fit.
        if (panel.mode_row->isAncestorOf(widget))
            widget = panel.mode_row->parentWidget()->parentWidget();
        const QRect inside(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        const QString name = widget->metaObject()->className() + QStringLiteral(" ")
                             + (button ? button->text().replace('\n', ' ') : QString());
        QVERIFY2(inside.left() >= 0 && inside.right() <= panel.width(), qPrintable(name + " leaves the panel"));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(name + " is cut"));
    }
}

// The page in the middle of the view, when it fits.
void check_page_centred(const PdfEditStudio& panel)
{
    const QRect page = panel.view->mapFromScene(QRectF(QPointF(0, 0), panel.scene->sceneRect().size() - QSizeF(16, 16)))
                           .boundingRect();
    const QRect viewport = panel.view->viewport()->rect();
    if (page.width() < viewport.width())
        QVERIFY2(qAbs(page.center().x() - viewport.center().x()) <= 2, "the page is off centre");
}

}  // namespace

class TestPdfEditScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_form_in_both_themes()
    {
        if (!cvn::test::on_x_display()) {
            for (const QString& shot : every_shot())
                QFile::remove(cvn::test::screenshot_folder() + u'/' + shot + QStringLiteral(".png"));
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display("a_form_in_both_themes");
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot()) {
                const QString path = cvn::test::screenshot_folder() + u'/' + shot + QStringLiteral(".png");
                QVERIFY2(!QImage(path).isNull(), qPrintable(shot + " is missing"));
            }
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        cvn::test::TempTree tree;
        const QString form = tree.make_file("Application form.pdf", three_page_form());
        for (const bool dark : {false, true}) {
            WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            TestWindow window(setup);
            QVERIFY(window.settle());
            window->studio_hosting().open_studio(QStringLiteral("edit"), {form});
            auto* panel = qobject_cast<PdfEditStudio*>(window->studio_hosting().studio_of(QStringLiteral("edit")));
            QVERIFY(panel);
            QVERIFY(QTest::qWaitFor([&] { return !panel->import_worker(); }, 60'000));
            QCOMPARE(panel->page_list->count(), 3);
            // Every thumbnail, so the list shows them all.
            for (int row : {2, 1, 0}) {
                panel->page_list->setCurrentRow(row);
                QVERIFY(page_shown(*panel));
            }
            for (const Shot& shot : shots()) {
                window->resize(shot.window);
                shot.prepare(*panel);
                QVERIFY(page_shown(*panel));
                QTest::qWait(300);
                QVERIFY(!cvn::test::save_screenshot(*window, shot_name(shot.state, dark)).isNull());
                check_controls_fit(*panel);
                check_page_centred(*panel);
            }
            window.prompts().script(cvn::test::PromptReply::answer(cvn::ui::Answer::Yes));
            QVERIFY(panel->close());
        }
    }
};

CVN_TEST_MAIN(TestPdfEditScreenshots)
#include "tst_pdf_edit_screenshots.moc"
