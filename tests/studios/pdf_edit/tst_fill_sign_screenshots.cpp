// Folivo's Fill & Sign as a user sees it, on a virtual X display with the
// Studio font, in the light and the dark theme: a form page with an item of
// every kind placed through the panel's actions, the text selected, and an
// area marked for erasing ("screenshots/folivo_fill_sign_items_<theme>.png");
// and "Fill PDF field" open on a choice field
// ("screenshots/folivo_fill_field_choice_<theme>.png"). Each picture is
// measured too: every item inside the view, the selected one's handle drawn,
// the marked area white, the box's texts whole and starting on the field's value.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/message_box_prompts.h"
#include "cvn/ui/studio_font.h"
#include "studios/pdf_edit/overlay_item.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "studios/studio_factories.h"
#include "support/fixtures/folivo_form_pdf.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/fixtures/whole_widgets.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <functional>

using cvn::studios::OverlayItem;
using cvn::studios::PdfEditStudio;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

const QSize WINDOW_SIZE{1920, 1080};
// Compared with captured pixels for exact equality, so blended edge pixels of the handle do not
// count.
const QColor HANDLE_COLOUR(0x25, 0x63, 0xeb);
// Where each item goes on the form's page, in display points, right of its
// fields and in a band the view shows whole at 100 %.
struct Placed {
    // Passed to begin_placement as it stands; the test also compares it with "date" and "image" to
    // choose what else the kind needs.
    const char* kind;
    QPointF at;
    // The scripted answer to a text prompt. Null means no text is scripted: the date gets a date
    // reply, the image its PNG bytes, the check nothing.
    const char* typed;
};
// The text item must stay first: the test selects the item of the session's first overlay and
// centres the view from this entry's point.
const QList<Placed> ITEMS{{"text", {330, 300}, "Jane Q. Tenant"},
                          {"date", {330, 340}, nullptr},
                          {"check", {330, 380}, nullptr},
                          {"initials", {380, 380}, "JQT"},
                          {"image", {330, 420}, nullptr}};
// Spans x 340 to 540 and y 490 to 540, starting 70 points below the lowest item's click point.
const QRectF ERASED{340, 490, 200, 50};
// A marked area shows blank: this share of its inside is white paper.
constexpr double WHITE_SHARE = 0.95;

// Four names, two for each theme. They must match the names the test builds when it captures,
// because the outer run deletes and then looks for exactly these files.
QStringList every_shot()
{
    QStringList shots;
    for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        shots << QStringLiteral("folivo_fill_sign_items_") + theme << QStringLiteral("folivo_fill_field_choice_") + theme;
    }
    return shots;
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

// A drawn signature: one black stroke on a transparent 760 × 300 sheet.
QByteArray signature_png()
{
    QImage sheet(760, 300, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the sheet around the stroke
    // would be garbage instead of transparent.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stroke(QPointF(40, 220));
    stroke.cubicTo(160, 20, 260, 300, 380, 120);
    stroke.cubicTo(460, 20, 560, 280, 720, 90);
    painter.drawPath(stroke);
    // The painter has to finish with the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    sheet.save(&buffer, "PNG");
    return bytes;
}

// Counts the pixels of `area` that pass `test`. Points outside the picture count as failing, and
// valid() is asked first so pixelColor() never sees them; a null picture therefore gives 0, which
// the callers' minimums turn into a fault.
int pixels_where(const QImage& picture, const QRect& area, const std::function<bool(QColor)>& test)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += picture.valid(x, y) && test(picture.pixelColor(x, y));
    }
    return count;
}

// `scene_rect` as it shows in a picture of `window`.
QRect in_picture(const PdfEditStudio& panel, const QWidget& window, const QRectF& scene_rect)
{
    // The view maps scene to viewport coordinates with its present scroll and zoom, then the
    // viewport's place in the window is added. A result is good only for a picture taken at that
    // same scroll position, and it takes one picture pixel per widget unit.
    return panel.view->mapFromScene(scene_rect)
        .boundingRect()
        .translated(panel.view->viewport()->mapTo(&window, QPoint(0, 0)));
}

// The first field of that name, or null. The pointer leads into the page's own list, so it must
// not outlive a change to that list.
const cvn::pdf::WidgetInfo* field_named(const cvn::pdf::Page& page, const QString& name)
{
    for (const cvn::pdf::WidgetInfo& field : page.fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

}  // namespace

// The one test runs in two roles. Off an X display it starts itself again under a virtual one and
// checks only that the child passed and left readable pictures; on a display it drives the window
// and does the measuring.
class TestFillSignScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The child run is asked for by this name as a string, so the two must change together.
    void items_and_a_choice_in_both_themes()
    {
        if (!cvn::test::on_x_display()) {
            // Pictures of an earlier run are removed first, or they would satisfy the check below
            // even if the child saved none.
            for (const QString& shot : every_shot())
                QFile::remove(shot_path(shot));
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("items_and_a_choice_in_both_themes", 300'000);
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot())
                QVERIFY2(!QImage(shot_path(shot)).isNull(), qPrintable(shot + " is missing"));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        cvn::test::TempTree tree;
        const QString form = cvn::test::write_every_kind_form_pdf(tree.path(), QStringLiteral("Tenancy form.pdf"));
        QVERIFY(!form.isEmpty());
        // Measuring faults are gathered, so one bad picture does not stop the others from being
        // taken; a broken precondition still ends the test at once through QVERIFY.
        QStringList faults;
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            TestWindow window(setup);
            QVERIFY(window.settle());
            window->setGeometry(QRect(QPoint(0, 0), WINDOW_SIZE));
            window->studio_hosting().open_studio(QStringLiteral("edit"), {form});
            auto* panel = qobject_cast<PdfEditStudio*>(window->studio_hosting().studio_of(QStringLiteral("edit")));
            QVERIFY(panel);
            const auto drawn = [panel] {
                return QTest::qWaitFor(
                    [panel] { return panel->previews().running().isEmpty() && !panel->current_image().isNull(); },
                    60'000);
            };
            // Both conditions count: a finished worker alone would not show that the page arrived.
            QVERIFY(QTest::qWaitFor([&] { return !panel->import_worker() && panel->page_list->count() == 1; }, 60'000));
            QVERIFY(drawn());
            panel->mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);

            // Every kind placed as a user places it: armed, then clicked.
            for (const Placed& item : ITEMS) {
                const QString kind = QString::fromLatin1(item.kind);
                // Replies are scripted before the placement starts, so they are ready whenever the
                // panel asks.
                if (kind == "date")
                    window.prompts().script(PromptReply::date(QDate(2026, 12, 18)));
                if (item.typed)
                    window.prompts().script(PromptReply::text(QString::fromUtf8(item.typed)));
                panel->begin_placement(kind, kind == "image" ? signature_png() : QByteArray());
                // Emitting the view's signal stands in for the mouse, so the point is given
                // directly in page coordinates.
                Q_EMIT panel->view->pageClicked(item.at);
            }
            panel->begin_erase();
            Q_EMIT panel->view->areaSelected(ERASED);
            // Checked before the counts, so prompt trouble is reported as such and not as a
            // missing item.
            QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join('\n')));
            QCOMPARE(panel->session().pages.first().overlays.size(), ITEMS.size());
            QCOMPARE(panel->session().erase_regions.size(), 1);
            QTest::qWait(100);
            QList<OverlayItem*> items;
            // The scene lists items in stacking order and may hold other kinds, so the cast picks
            // out the overlays and the text item is found below by id, not by position.
            for (QGraphicsItem* item : panel->scene->items()) {
                if (auto* overlay = dynamic_cast<OverlayItem*>(item))
                    items.append(overlay);
            }
            QCOMPARE(items.size(), ITEMS.size());
            OverlayItem* text = nullptr;
            for (OverlayItem* item : items) {
                item->setSelected(false);
                if (item->overlay_id() == panel->session().pages.first().overlays.first().id)
                    text = item;
            }
            QVERIFY(text);
            text->setSelected(true);
            // The centre of (330, 300) to (540, 540) is (435, 420). Scrolling must come before the
            // capture and before any in_picture call, which depends on it.
            panel->view->centerOn(QRectF(ITEMS.first().at, ERASED.bottomRight()).center());
            QTest::qWait(300);

            const QString items_shot = QStringLiteral("folivo_fill_sign_items_") + theme;
            const QImage picture = cvn::test::save_screenshot(*window, items_shot);
            const auto fault = [&](const QString& name, const QString& text) {
                faults.append(name + QStringLiteral(": ") + text);
            };
            if (picture.isNull())
                fault(items_shot, QStringLiteral("not captured"));
            for (const QString& cut : cvn::test::cut_widgets(*panel))
                fault(items_shot, cut);
            const QRect viewport(panel->view->viewport()->mapTo(&*window, QPoint(0, 0)), panel->view->viewport()->size());
            for (OverlayItem* item : items) {
                if (!viewport.contains(in_picture(*panel, *window, item->sceneBoundingRect())))
                    fault(items_shot, QStringLiteral("an item is cut by the view"));
            }
            const QRectF box = text->rect();
            const double size = OverlayItem::HANDLE_SIZE;
            const QRect handle = in_picture(
                *panel, *window, text->mapToScene(QRectF(box.right() - size, box.bottom() - size, size, size)).boundingRect());
            // Allows one pixel lost on each side of the handle: a size of 10, say, would need 64
            // of its 100 pixels.
            const int least = int((size - 2) * (size - 2));
            const int handle_pixels =
                pixels_where(picture, handle, [](QColor pixel) { return pixel.rgb() == HANDLE_COLOUR.rgb(); });
            if (handle_pixels < least)
                fault(items_shot, QStringLiteral("%1 handle pixels, at least %2").arg(handle_pixels).arg(least));
            // The 2-point inset keeps the area's edge out of the count. At one pixel per point the
            // 196 × 46 rest maps to 197 × 47 = 9259 pixels, of which 8797 must be white.
            const QRect erased = in_picture(*panel, *window, ERASED.adjusted(2, 2, -2, -2));
            const int white = pixels_where(picture, erased, [](QColor pixel) { return pixel.rgb() == qRgb(255, 255, 255); });
            if (white < WHITE_SHARE * erased.width() * erased.height())
                fault(items_shot, QStringLiteral("the marked area is %1 of %2 pixels white")
                                      .arg(white)
                                      .arg(erased.width() * erased.height()));

            // "Fill PDF field" on the choice: the panel asks, and the box it
            // asked for is shown for real, in the window's theme.
            const QString choice_shot = QStringLiteral("folivo_fill_field_choice_") + theme;
            QString starts_on;
            QStringList box_cut;
            QImage choice_picture;
            TestWindow* shown_on = &window;
            // The panel itself is answered with a cancel, whatever the real box returns. The
            // callback fills the variables above while fill_field is still running.
            window.prompts().script(PromptReply::cancel().meanwhile([&] {
                const PromptRecord asked = shown_on->prompts().records().last();
                // Set before get_item, which blocks until its box closes; the timer fires inside
                // the box's own event loop, after it has had time to paint.
                QTimer::singleShot(300, [&] {
                    if (QWidget* dialog = QApplication::activeModalWidget()) {
                        choice_picture = cvn::test::save_screenshot(*dialog, choice_shot);
                        if (auto* combo = dialog->findChild<QComboBox*>())
                            starts_on = combo->currentText();
                        box_cut = cvn::test::cut_widgets(*dialog);
                        // Closing lets get_item return, so everything wanted from the box is read
                        // before this.
                        dialog->close();
                    }
                });
                cvn::ui::MessageBoxPrompts(&**shown_on)
                    .get_item({asked.title, asked.text, asked.items, asked.initial, asked.editable});
            }));
            const cvn::pdf::WidgetInfo* country = field_named(panel->session().pages.first(), "country");
            QVERIFY(country);
            panel->fill_field(*country);
            if (choice_picture.isNull())
                fault(choice_shot, QStringLiteral("not captured"));
            // With no box or no combo in it the text stays empty, which is reported here too.
            if (starts_on != QStringLiteral("France"))
                fault(choice_shot, QStringLiteral("starts on \"%1\", not the field's France").arg(starts_on));
            for (const QString& cut : box_cut)
                fault(choice_shot, cut);
            QVERIFY(window.prompts().problems().isEmpty());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

CVN_TEST_MAIN(TestFillSignScreenshots)
#include "tst_fill_sign_screenshots.moc"
