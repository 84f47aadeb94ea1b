// Folivo's Fill & Sign on a panel of a test window: items armed and placed
// where the page is clicked, sized and kept on the page, placements that stay
// armed and those that end, areas marked for erasing, items moved, undone and
// deleted, and form fields of every kind filled.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/pdf/display_mapping.h"
#include "cvn/pdf/export_bytes.h"
#include "studios/pdf_edit/field_item.h"
#include "studios/pdf_edit/overlay_item.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "support/fixtures/folivo_form_pdf.h"
#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QUndoStack>

using cvn::studios::OverlayItem;
using cvn::studios::PdfEditStudio;
using cvn::test::FolivoPanel;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;

namespace {

// The view's dynamic property that is true while an item is being placed. An armed erase leaves it
// false, and the tests use that to tell the two apart.
const QString PAGE_VIEW_ACTIVE = QStringLiteral("studioPlacementActive");

// A transparent PNG with exactly these pixel dimensions. The placement cases depend on its
// proportions alone, so nothing is drawn on it.
QByteArray png_of(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each page carries the text "Page n". A rotation of 0 is passed on as no rotation at all, and the
// default box gives the letter size of 612 x 792 pt that the cases calculate with.
QByteArray letter_pdf(int pages, int rotation = 0, cvn::test::PdfBox media = {})
{
    cvn::test::PdfBuilder pdf;
    for (int n = 1; n <= pages; ++n)
        pdf.add_page(media, std::nullopt, rotation ? std::optional<double>(rotation) : std::nullopt,
                     QStringLiteral("Page %1").arg(n));
    return pdf.bytes();
}

// The page the placement cases use: letter size, or a narrow label.
const cvn::test::PdfBox LETTER{};
// Narrow enough that 0.6 of its width, 120 pt, is less than the usual 150 pt of a text item.
const cvn::test::PdfBox LABEL{0, 0, 200, 300};

// A panel in Fill & Sign with `pdf` loaded and its first page drawn.
struct FillSign {
    // Loading is recorded in `loaded` rather than checked here: a failed QVERIFY would leave just
    // the constructor and the test would run on. So each test checks `loaded` first.
    explicit FillSign(const QByteArray& pdf)
    {
        panel().show();
        panel().add_paths({tree.make_file("doc.pdf", pdf)});
        loaded = folivo.imported() && drawn();
        panel().mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);
    }

    PdfEditStudio& panel() const { return *folivo.panel; }
    // Looks the page up by the selected row on each call, so it needs a loaded document with a row
    // selected. Call it again after a change instead of keeping the reference, since the session's
    // pages may have been altered.
    cvn::pdf::Page& page() const { return panel().session().pages[panel().page_list->currentRow()]; }
    bool drawn() const
    {
        // Both conditions are needed: before the first render starts nothing is running either,
        // but there is no image yet. Gives up after 30 seconds and returns false.
        return QTest::qWaitFor(
            [this] { return panel().previews().running().isEmpty() && !panel().current_image().isNull(); }, 30000);
    }
    // Picks the added items out of everything in the scene. A redraw can replace them, so the
    // tests fetch the list again after one. The list follows the scene's stacking, not the order
    // of placing, so tell items apart by overlay_id().
    QList<OverlayItem*> overlay_items() const
    {
        QList<OverlayItem*> items;
        for (QGraphicsItem* item : panel().scene->items()) {
            // A QGraphicsItem is not a QObject, so qobject_cast cannot be used to find the type.
            if (auto* overlay = dynamic_cast<OverlayItem*>(item))
                items.append(overlay);
        }
        return items;
    }
    // Covers an armed erase too, whose kind is "erase".
    bool armed_as(const QString& kind) const
    {
        return panel().pending_placement_kind() == kind;
    }
    // Nothing armed, and the view, its cursor and its border say so.
    QString disarm_faults() const
    {
        // The faults are collected into one text, so comparing it with an empty string reports
        // every one that remains, not just the first.
        QStringList faults;
        if (panel().pending_placement())
            faults << "still armed";
        if (panel().view->place_item() || panel().view->erase_area())
            faults << "the view still places or erases";
        if (panel().view->viewport()->cursor().shape() != Qt::ArrowCursor)
            faults << "no arrow cursor";
        if (panel().view->property(qPrintable(PAGE_VIEW_ACTIVE)).toBool())
            faults << "the placement border stays";
        return faults.join("; ");
    }

    // Members are destroyed in reverse order, so the panel goes before the tree that made its PDF.
    // Keep `tree` declared above `folivo`.
    TempTree tree;
    FolivoPanel folivo;
    bool loaded = false;
};

// Returns the first widget with that name, or null if there is none. The pointer leads into
// page.fields and is good only as long as that list is left alone.
const cvn::pdf::WidgetInfo* field_named(const cvn::pdf::Page& page, const QString& name)
{
    for (const cvn::pdf::WidgetInfo& field : page.fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

// Shared by the rows for a push button, a signature field and a field without a type, which all
// get the same answer.
const QString UNSUPPORTED = QStringLiteral(
    "This field type is not supported. Certificate signing and JavaScript calculations are not available.");

// An absolute tolerance in points. It lets 150 x 300 / 760 = 59.2105 pass for the 59.21 written in
// the table.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

QString rect_text(const QRectF& r)
{
    return QString::asprintf("(%.2f, %.2f, %.2f, %.2f)", r.x(), r.y(), r.width(), r.height());
}

}  // namespace

// The tests drive the panel as the view would: they arm something, emit the view's signals with
// display coordinates, then read the session, the history, the status line and the scene. A box is
// answered by a reply scripted before the step that opens it, and its record is checked
// afterwards.
class TestFillSign : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_placement_lands_sized_and_on_the_page_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<QRectF>("shown");     // display space
        QTest::addColumn<QSizeF>("pdf_size");  // the overlay's rect in the page's user space
        QTest::addColumn<QString>("text");
        // The 22 pt check would reach 629 on a page 612 wide, so it is pushed left to 612 - 22 =
        // 590.
        QTest::newRow("check 5 pt from the right edge")
            << "check" << false << 0 << QSize() << QPointF(607, 100) << QRectF(590, 100, 22, 22) << QSizeF(22, 22) << "";
        // The width is set to 150 and the height follows the image: 150 x 300 / 760 = 59.21.
        QTest::newRow("760 x 300 signature")
            << "image" << false << 0 << QSize(760, 300) << QPointF(100, 100) << QRectF(100, 100, 150, 150.0 * 300 / 760)
            << QSizeF(150, 59.21) << "";
        // In proportion the height would be 150 x 1000 / 100 = 1500. It is capped at 0.6 x 792 =
        // 475.2, while the width stays 150.
        QTest::newRow("tall signature: at most 0.6 of the page high")
            << "image" << false << 0 << QSize(100, 1000) << QPointF(0, 0) << QRectF(0, 0, 150, 475.2) << QSizeF(150, 475.2)
            << "";
        // The item looks 150 x 22 on the turned page, so its rect in the unturned user space has
        // the sides swapped, 22 x 150.
        QTest::newRow("text at rotation 90")
            << "text" << false << 90 << QSize() << QPointF(100, 100) << QRectF(100, 100, 150, 22) << QSizeF(22, 150)
            << "Jane Roe";
        // Both directions are limited at once: 612 - 150 = 462 and 792 - 22 = 770.
        QTest::newRow("initials in the bottom corner")
            << "initials" << false << 0 << QSize() << QPointF(611, 791) << QRectF(462, 770, 150, 22) << QSizeF(150, 22)
            << "JR";
        // The width is 0.6 x 200 = 120 instead of 150, and the left edge moves from 150 to 200 -
        // 120 = 80 to keep the item on the label.
        QTest::newRow("text on a 200 pt label: 0.6 of its width, kept on it")
            << "text" << true << 0 << QSize() << QPointF(150, 10) << QRectF(80, 10, 120, 22) << QSizeF(120, 22)
            << "Lot 7";
        // The text comes from the date scripted in the test, 5 March 2026, written with the day
        // first.
        QTest::newRow("date") << "date" << false << 0 << QSize() << QPointF(50, 60) << QRectF(50, 60, 150, 22)
                              << QSizeF(150, 22) << "05/03/2026";
    }
    void a_placement_lands_sized_and_on_the_page()
    {
        QFETCH(QString, kind);
        QFETCH(bool, narrow);
        QFETCH(int, rotation);
        QFETCH(QSize, image);
        QFETCH(QPointF, click);
        QFETCH(QRectF, shown);
        QFETCH(QSizeF, pdf_size);
        QFETCH(QString, text);
        FillSign fill(letter_pdf(1, rotation, narrow ? LABEL : LETTER));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        // The date box opens inside begin_placement(), so its reply has to be there before that
        // call. The box for text and initials opens at the click, so theirs is scripted later.
        if (kind == "date")
            fill.folivo.prompts().script(PromptReply::date(QDate(2026, 3, 5)));
        // A default QSize counts as empty, so just the signature rows hand over image bytes.
        panel.begin_placement(kind, image.isEmpty() ? QByteArray() : png_of(image));
        QVERIFY(fill.armed_as(kind));
        QVERIFY(panel.view->place_item());
        QCOMPARE(panel.view->viewport()->cursor().shape(), Qt::CrossCursor);
        QVERIFY(panel.view->property(qPrintable(PAGE_VIEW_ACTIVE)).toBool());
        // The status line calls an "image" a signature, while the history entry further down uses
        // the kind itself.
        QCOMPARE(panel.status->text(), QStringLiteral("Click the PDF to place %1. Press Esc to cancel.")
                                           .arg(kind == "image" ? "signature" : kind));
        if (kind == "text" || kind == "initials")
            fill.folivo.prompts().script(PromptReply::text(text));
        // The signal is emitted directly with a point in display space, so the result does not
        // depend on the zoom or the scroll position.
        Q_EMIT panel.view->pageClicked(click);
        QVERIFY2(fill.folivo.prompts().problems().isEmpty(), qPrintable(fill.folivo.prompts().problems().join('\n')));

        const cvn::pdf::Page& page = fill.page();
        QCOMPARE(page.overlays.size(), 1);
        const cvn::pdf::Overlay& added = page.overlays.first();
        QCOMPARE(added.kind, kind);
        QCOMPARE(added.text, text);
        QCOMPARE(added.image.isEmpty(), image.isEmpty());
        QVERIFY(!added.id.isEmpty());
        // Converted back to display space, so the expected position can be written as the user
        // sees it whatever the page's rotation.
        const cvn::pdf::Rect on_screen = cvn::pdf::overlay_rect_to_display(page, added.rect);
        const QRectF landed(on_screen.x, on_screen.y, on_screen.w, on_screen.h);
        QVERIFY2(near(landed.x(), shown.x()) && near(landed.y(), shown.y()) && near(landed.width(), shown.width())
                     && near(landed.height(), shown.height()),
                 qPrintable(rect_text(landed)));
        // Checked in user space as well, since that is what is stored: the turned page must show
        // 22 x 150 here although it reads 150 x 22 on screen.
        QVERIFY2(std::abs(added.rect.w - pdf_size.width()) < 0.01 && std::abs(added.rect.h - pdf_size.height()) < 0.01,
                 qPrintable(QString("PDF rect %1 x %2").arg(added.rect.w).arg(added.rect.h)));
        QCOMPARE(panel.history()->count(), 1);
        QCOMPARE(panel.history()->text(0), "Add " + kind);
        QVERIFY(panel.document_edited());
        QCOMPARE(fill.disarm_faults(), QString());
        // The prompt to click has gone from the status line, which is back to the page count.
        QCOMPARE(panel.status->text(), QStringLiteral("1 page"));

        // Selected, also once the history's redraw has run.
        QTest::qWait(20);
        const QList<OverlayItem*> items = fill.overlay_items();
        QCOMPARE(items.size(), 1);
        QVERIFY(items.first()->isSelected());

        // A further click places nothing; undo takes the item away.
        Q_EMIT panel.view->pageClicked(QPointF(300, 300));
        QCOMPARE(fill.page().overlays.size(), 1);
        panel.history()->undo();
        QVERIFY(fill.page().overlays.isEmpty());
        QTest::qWait(20);
        QVERIFY(fill.overlay_items().isEmpty());
    }

    // Rows on the page answer the text box with nothing usable. Rows off the page never open the
    // box, so their empty "typed" is not used.
    void a_placement_stays_armed_through_what_places_nothing_data()
    {
        QTest::addColumn<std::optional<QString>>("typed");  // none: no box
        QTest::addColumn<QPointF>("click");
        QTest::newRow("text box cancelled") << std::optional<QString>() << QPointF(100, 100);
        QTest::newRow("empty text") << std::optional<QString>("") << QPointF(100, 100);
        // Text made of spaces alone counts as empty.
        QTest::newRow("blank text") << std::optional<QString>("   ") << QPointF(100, 100);
        QTest::newRow("left of the page") << std::optional<QString>() << QPointF(-1, 100);
        // The page ends at 792, so this click misses it by a single point.
        QTest::newRow("below the page") << std::optional<QString>() << QPointF(100, 793);
    }
    void a_placement_stays_armed_through_what_places_nothing()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(QPointF, click);
        FillSign fill(letter_pdf(3));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        panel.begin_placement("text");
        // The letter page in display space. Only a click inside it opens the text box, so only
        // then is a reply scripted and a record expected.
        const bool on_page = QRectF(0, 0, 612, 792).contains(click);
        if (on_page)
            fill.folivo.prompts().script(typed ? PromptReply::text(*typed) : PromptReply::cancel());
        Q_EMIT panel.view->pageClicked(click);
        QVERIFY(fill.folivo.prompts().problems().isEmpty());
        QCOMPARE(fill.folivo.prompts().records().size(), on_page ? 1 : 0);
        QVERIFY(fill.armed_as("text"));
        QVERIFY(panel.view->place_item());
        QVERIFY(fill.page().overlays.isEmpty());
        // A click that places nothing leaves no history entry and does not mark the document as
        // edited.
        QCOMPARE(panel.history()->count(), 0);
        QVERIFY(!panel.document_edited());

        // Control: the same placement with a text lands, and counts pages.
        fill.folivo.prompts().script(PromptReply::text("Signed"));
        Q_EMIT panel.view->pageClicked(QPointF(100, 100));
        QCOMPARE(fill.page().overlays.size(), 1);
        QCOMPARE(panel.status->text(), QStringLiteral("3 pages"));
    }

    void a_placement_ends_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        QTest::newRow("Esc") << "esc" << "3 pages";
        // The empty status means that this row does not check the status line.
        QTest::newRow("another page") << "page" << "";
        QTest::newRow("leaving Fill & Sign") << "mode" << "3 pages";
        QTest::newRow("Clear") << "clear" << "Add PDFs to begin.";
        QTest::newRow("an erase armed") << "erase" << "Drag an area to erase. Save as New PDF keeps the original unchanged.";
    }
    void a_placement_ends()
    {
        QFETCH(QString, how);
        QFETCH(QString, status);
        FillSign fill(letter_pdf(3));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        panel.begin_placement("check");
        QVERIFY(fill.armed_as("check"));
        if (how == "esc") {
            // The key goes to the view, which has to pass the cancel on to the panel for the
            // placement to end.
            QTest::keyClick(panel.view, Qt::Key_Escape);
        } else if (how == "page") {
            panel.page_list->setCurrentRow(1);
        } else if (how == "mode") {
            panel.mode_row->setCurrentIndex(PdfEditStudio::PDF_PAGES);
        } else if (how == "clear") {
            panel.clear_files();
        } else {
            panel.begin_erase();
        }
        if (how == "erase") {
            // Arming an erase replaces the check instead of leaving nothing armed, so
            // disarm_faults() does not apply. The view must have switched from placing to erasing,
            // without the placement border.
            QVERIFY(fill.armed_as("erase"));
            QVERIFY(!panel.view->place_item());
            QVERIFY(panel.view->erase_area());
            QVERIFY(!panel.view->property(qPrintable(PAGE_VIEW_ACTIVE)).toBool());
        } else {
            QCOMPARE(fill.disarm_faults(), QString());
        }
        if (!status.isEmpty())
            QCOMPARE(panel.status->text(), status);
        // A click now places no check.
        Q_EMIT panel.view->pageClicked(QPointF(100, 100));
        // All pages are searched, because in the "another page" case a stray check would land on
        // the second page, not the first.
        for (const cvn::pdf::Page& page : panel.session().pages)
            QVERIFY(page.overlays.isEmpty());
    }

    void the_date_is_asked_for_before_arming_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("armed_date");  // empty: nothing armed
        // 9 January 2027 with the day first; the month first would give 01/09/2027.
        QTest::newRow("a date chosen") << "chosen" << "09/01/2027";
        QTest::newRow("cancelled") << "cancel" << "";
        // The box is answered with a valid date here too. The page change alone keeps the date
        // from being armed.
        QTest::newRow("the page changed behind the box") << "page" << "";
    }
    void the_date_is_asked_for_before_arming()
    {
        QFETCH(QString, answer);
        QFETCH(QString, armed_date);
        FillSign fill(letter_pdf(2));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        // Replaces the panel's clock, so the date the box starts on is fixed at 18 December 2026
        // whatever day the test runs.
        panel.today = [] { return QDate(2026, 12, 18); };
        // An armed check goes before the box opens.
        panel.begin_placement("check");
        PdfEditStudio* seen = &panel;
        const PromptReply chosen = PromptReply::date(QDate(2027, 1, 9));
        // The function given to meanwhile() runs while the box is open. For a chosen date it
        // checks that the earlier check is already disarmed at that moment, which could not be
        // seen once the box has closed.
        if (answer == "chosen")
            fill.folivo.prompts().script(chosen.meanwhile([seen] { QVERIFY(!seen->pending_placement()); }));
        else if (answer == "cancel")
            fill.folivo.prompts().script(PromptReply::cancel());
        else
            fill.folivo.prompts().script(chosen.meanwhile([seen] { seen->page_list->setCurrentRow(1); }));
        panel.begin_placement("date");
        QVERIFY(fill.folivo.prompts().problems().isEmpty());
        const PromptRecord& box = fill.folivo.prompts().records().last();
        QCOMPARE(box.kind, PromptRecord::Kind::Date);
        QCOMPARE(box.title, QStringLiteral("Add Date"));
        QCOMPARE(box.text, QStringLiteral("Choose the date, then click its position on the PDF."));
        // The record holds the start date in ISO form; the format the user sees is compared
        // separately in the next line.
        QCOMPARE(box.initial, QStringLiteral("2026-12-18"));
        QCOMPARE(box.date_format, QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(box.field_name, QStringLiteral("FolivoDatePicker"));
        QCOMPARE(fill.armed_as("date"), !armed_date.isEmpty());
        // Without an armed date the view must be fully back to normal as well: the check armed
        // before the box does not return.
        if (!armed_date.isEmpty())
            QCOMPARE(panel.pending_date(), armed_date);
        else
            QCOMPARE(fill.disarm_faults(), QString());
    }

    void an_erase_marks_the_area_cut_to_the_page_data()
    {
        QTest::addColumn<QRectF>("dragged");
        QTest::addColumn<QRectF>("marked");  // display space; empty: ignored, still armed
        QTest::newRow("inside") << QRectF(100, 100, 200, 50) << QRectF(100, 100, 200, 50);
        // Negative sizes stand for a drag up and to the left. The corners (300, 150) and (100,
        // 100) give the same area as the first row.
        QTest::newRow("drawn backwards") << QRectF(300, 150, -200, -50) << QRectF(100, 100, 200, 50);
        // Cut at the page's right and bottom edges: 612 - 500 = 112 wide and 792 - 700 = 92 high.
        QTest::newRow("half outside: cut at the edge") << QRectF(500, 700, 224, 200) << QRectF(500, 700, 112, 92);
        // One side under 2 pt is enough to ignore the drag, however long the other side is.
        QTest::newRow("1.5 x 40: ignored") << QRectF(100, 100, 1.5, 40) << QRectF();
        QTest::newRow("40 x 1.5: ignored") << QRectF(100, 100, 40, 1.5) << QRectF();
        QTest::newRow("2 x 2: kept") << QRectF(10, 10, 2, 2) << QRectF(10, 10, 2, 2);
        // The size is judged after cutting: 612 - 610 leaves exactly 2, which is still enough.
        QTest::newRow("2 wide once cut: kept") << QRectF(610, 10, 30, 30) << QRectF(610, 10, 2, 30);
        // Starts at 700, beyond the page's width of 612, so nothing is left after cutting.
        QTest::newRow("off the page: ignored") << QRectF(700, 100, 50, 50) << QRectF();
    }
    void an_erase_marks_the_area_cut_to_the_page()
    {
        QFETCH(QRectF, dragged);
        QFETCH(QRectF, marked);
        FillSign fill(letter_pdf(1));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        panel.begin_erase();
        QVERIFY(fill.armed_as("erase"));
        QVERIFY(panel.view->erase_area());
        QCOMPARE(panel.view->viewport()->cursor().shape(), Qt::CrossCursor);
        QVERIFY(!panel.view->property(qPrintable(PAGE_VIEW_ACTIVE)).toBool());
        // A click while erasing places nothing.
        Q_EMIT panel.view->pageClicked(QPointF(100, 100));
        QVERIFY(fill.page().overlays.isEmpty());
        Q_EMIT panel.view->areaSelected(dragged);
        // An ignored drag leaves the erase armed, so the user can draw again at once, and it adds
        // neither a region nor a history entry.
        if (marked.isEmpty()) {
            QVERIFY(fill.armed_as("erase"));
            QVERIFY(panel.session().erase_regions.isEmpty());
            QCOMPARE(panel.history()->count(), 0);
            return;
        }
        QCOMPARE(fill.disarm_faults(), QString());
        QCOMPARE(panel.session().erase_regions.size(), 1);
        const cvn::pdf::EraseRegion& region = panel.session().erase_regions.first();
        // The region names its page by id, not by its place in the list.
        QCOMPARE(region.page, fill.page().id);
        const cvn::pdf::Box shown = cvn::pdf::region_to_display(fill.page(), region.box);
        const QRectF landed(QPointF(shown.x0, shown.y0), QPointF(shown.x1, shown.y1));
        // QRectF's == allows for rounding, so the way to user space and back does not upset the
        // comparison.
        QVERIFY2(landed == marked, qPrintable(rect_text(landed)));
        // The stored corners are in order, also for a backwards drag and although y runs the other
        // way in user space.
        QVERIFY(region.box.x0 < region.box.x1 && region.box.y0 < region.box.y1);
        QCOMPARE(panel.history()->text(0), QStringLiteral("Erase area"));
        QCOMPARE(panel.status->text(), QStringLiteral("Area marked for permanent erase. Save as New PDF creates image "
                                                      "pages without searchable text or editable forms."));
        QVERIFY(panel.document_edited());
        panel.history()->undo();
        QVERIFY(panel.session().erase_regions.isEmpty());
    }

    void an_erased_session_refuses_a_new_erase()
    {
        FillSign fill(letter_pdf(1));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        // Set directly, in place of going through a whole erase and save, to put the session in
        // the state where a new erase is refused.
        panel.session().prototype_redacted = true;
        panel.begin_placement("check");
        panel.begin_erase();
        QCOMPARE(fill.folivo.prompts().records().size(), 1);
        const PromptRecord& box = fill.folivo.prompts().records().first();
        QCOMPARE(box.kind, PromptRecord::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Erase area"));
        QCOMPARE(box.text, QStringLiteral("Load the original PDF to start a new erase session."));
        // Nothing else: the check stays armed.
        QVERIFY(fill.armed_as("check"));
    }

    void a_move_is_undone_to_the_old_rect()
    {
        FillSign fill(letter_pdf(1));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        panel.begin_placement("check");
        Q_EMIT panel.view->pageClicked(QPointF(100, 100));
        QTest::qWait(20);
        // A copy, not a reference: the overlay's own rect changes with the move, and the old one
        // is needed to check the undo.
        const cvn::pdf::Rect placed = fill.page().overlays.first().rect;
        QList<OverlayItem*> items = fill.overlay_items();
        QCOMPARE(items.size(), 1);
        // As a drag leaves it: moved, then written back on release.
        items.first()->setPos(items.first()->pos() + QPointF(50, 30));
        // Writes the item's new position into the session's overlay and adds the second history
        // entry, after the one for placing it.
        items.first()->sync_to_model();
        const cvn::pdf::Rect moved = fill.page().overlays.first().rect;
        // 30 pt down on the screen is 30 pt less in user space, where y grows upwards. Hence plus
        // for x and minus for y.
        QVERIFY(near(moved.x, placed.x + 50) && near(moved.y, placed.y - 30));
        QCOMPARE(panel.history()->count(), 2);
        QCOMPARE(panel.history()->text(1), QStringLiteral("Move/resize overlay"));
        QTest::qWait(20);

        panel.history()->undo();
        QCOMPARE(fill.page().overlays.first().rect, placed);
        QTest::qWait(20);
        // Fetched again, as the redraw after the undo may have replaced the item. Its position
        // equals the display point that was clicked.
        items = fill.overlay_items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->pos(), QPointF(100, 100));
        panel.history()->redo();
        QCOMPARE(fill.page().overlays.first().rect, moved);
    }

    void deleting_items_asks_and_empties_the_history_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<std::optional<int>>("answer");  // none: no question
        QTest::addColumn<bool>("removed");
        QTest::newRow("none selected") << false << std::optional<int>() << false;
        // A negative answer stands for cancelling the box. Otherwise the number is the button's
        // index, so 0 is "Delete".
        QTest::newRow("Cancel") << true << std::optional<int>(-1) << false;
        QTest::newRow("Delete") << true << std::optional<int>(0) << true;
    }
    void deleting_items_asks_and_empties_the_history()
    {
        QFETCH(bool, select);
        QFETCH(std::optional<int>, answer);
        QFETCH(bool, removed);
        FillSign fill(letter_pdf(1));
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        // Each placement disarms itself once it lands, so every check has to be armed anew.
        for (const QPointF at : {QPointF(100, 100), QPointF(300, 300)}) {
            panel.begin_placement("check");
            Q_EMIT panel.view->pageClicked(at);
        }
        QTest::qWait(20);
        const QString kept_id = fill.page().overlays.first().id;
        // The selection is set on each item, not just the wanted one, because a newly placed item
        // arrives selected. In the deleting rows the second check is selected and the first must
        // survive.
        for (OverlayItem* item : fill.overlay_items())
            item->setSelected(select && item->overlay_id() != kept_id);
        if (answer)
            fill.folivo.prompts().script(*answer < 0 ? PromptReply::cancel() : PromptReply::choice(*answer));
        panel.delete_overlay();
        QVERIFY(fill.folivo.prompts().problems().isEmpty());
        const PromptRecord& box = fill.folivo.prompts().records().last();
        if (!answer) {
            QCOMPARE(box.kind, PromptRecord::Kind::Information);
            QCOMPARE(box.title, QStringLiteral("Delete Selected"));
            QCOMPARE(box.text, QStringLiteral("Select an added item to remove."));
        } else {
            QCOMPARE(box.kind, PromptRecord::Kind::Choice);
            QVERIFY(box.warning);
            QCOMPARE(box.title, QStringLiteral("Delete selected item"));
            QCOMPARE(box.text, QStringLiteral("Remove the selected added items from this editing copy?"));
            QCOMPARE(box.informative_text,
                     QStringLiteral("Save as New PDF to keep the result. The original file remains unchanged."));
            QCOMPARE(box.buttons, (QStringList{"Delete", "Cancel"}));
            QCOMPARE(box.default_button, QStringLiteral("Cancel"));
        }
        QCOMPARE(fill.page().overlays.size(), removed ? 1 : 2);
        QCOMPARE(fill.page().overlays.first().id, kept_id);
        // Deleting does not add an entry but clears the history, so it cannot be undone. When
        // nothing is removed, the two entries for placing stay.
        QCOMPARE(panel.history()->count(), removed ? 0 : 2);
        QTest::qWait(20);
        QCOMPARE(fill.overlay_items().size(), removed ? 1 : 2);
    }

    void a_field_is_filled_as_its_kind_allows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("reply");  // typed or chosen; empty: no box to answer
        QTest::addColumn<QString>("box");    // "text", "multi-line", "list", "editable list" or "information"
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("shown");  // what the box starts on, or the information text
        QTest::addColumn<std::optional<QString>>("stored");
        const std::optional<QString> none;
        QTest::newRow("read-only") << "locked" << "" << "information" << QStringList() << "This field is read-only."
                                   << none;
        QTest::newRow("text") << "name" << "Bea" << "text" << QStringList() << "Ann" << std::optional<QString>("Bea");
        // Confirming the old text stores nothing and adds no history entry, so the document stays
        // unedited.
        QTest::newRow("text confirmed as it was") << "name" << "Ann" << "text" << QStringList() << "Ann" << none;
        QTest::newRow("multi-line text") << "notes" << "Line 1\nLine 2" << "multi-line" << QStringList() << ""
                                         << std::optional<QString>("Line 1\nLine 2");
        // The user chooses a display text, but the session gets the export value "DE".
        QTest::newRow("choice of pairs stores the export value")
            << "country" << "Germany" << "list" << QStringList{"Germany", "France"} << "France"
            << std::optional<QString>("DE");
        // The box shows "France" for the value already held, so accepting it must not count as a
        // change.
        QTest::newRow("choice confirmed without looking keeps its value")
            << "country" << "France" << "list" << QStringList{"Germany", "France"} << "France" << none;
        // "teal" is not one of the options; an editable list takes it and stores it as typed.
        QTest::newRow("editable choice keeps typed text")
            << "colour" << "teal" << "editable list" << QStringList{"red", "green"} << "green"
            << std::optional<QString>("teal");
        QTest::newRow("multiple selection")
            << "pets" << "" << "information" << QStringList()
            << "Multiple-selection list fields are not supported yet. Existing values will be preserved." << none;
        // The list offers the state names as the form holds them, and "/Off" is stored like any
        // other value.
        QTest::newRow("check box turned off") << "agree" << "/Off" << "list" << QStringList{"/Yes", "/Off"} << "/Yes"
                                              << std::optional<QString>("/Off");
        QTest::newRow("push button") << "submit" << "" << "information" << QStringList() << UNSUPPORTED << none;
        QTest::newRow("signature field") << "signature" << "" << "information" << QStringList() << UNSUPPORTED << none;
        QTest::newRow("no type") << "loose" << "" << "information" << QStringList() << UNSUPPORTED << none;
    }
    void a_field_is_filled_as_its_kind_allows()
    {
        QFETCH(QString, field);
        QFETCH(QString, reply);
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        QFETCH(QString, shown);
        QFETCH(std::optional<QString>, stored);
        FillSign fill(cvn::test::every_kind_form_pdf());
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        const cvn::pdf::WidgetInfo* widget = field_named(fill.page(), field);
        QVERIFY(widget);
        // True for both "list" and "editable list".
        const bool list = box.endsWith("list");
        // An empty reply marks the rows where an information box is expected, which needs no
        // answer.
        if (!reply.isEmpty())
            fill.folivo.prompts().script(list ? PromptReply::item(reply) : PromptReply::text(reply));
        panel.fill_field(*widget);
        QVERIFY2(fill.folivo.prompts().problems().isEmpty(), qPrintable(fill.folivo.prompts().problems().join('\n')));
        QCOMPARE(fill.folivo.prompts().records().size(), 1);
        const PromptRecord& asked = fill.folivo.prompts().records().first();
        if (box == "information") {
            QCOMPARE(asked.kind, PromptRecord::Kind::Information);
            QCOMPARE(asked.title, QStringLiteral("PDF form"));
            QCOMPARE(asked.text, shown);
        } else {
            QCOMPARE(asked.kind, list ? PromptRecord::Kind::Item : PromptRecord::Kind::Text);
            QCOMPARE(asked.title, QStringLiteral("Fill PDF field"));
            QCOMPARE(asked.text, field);
            QCOMPARE(asked.initial, shown);
            QCOMPARE(asked.items, items);
            QCOMPARE(asked.multi_line, box == "multi-line");
            QCOMPARE(asked.editable, box == "editable list");
        }
        // Values are kept per source document and field name, not per widget, so widgets sharing a
        // name share the value.
        const cvn::pdf::FieldKey key{fill.page().source, field};
        QCOMPARE(panel.session().values.contains(key), stored.has_value());
        QCOMPARE(panel.history()->count(), stored ? 1 : 0);
        QCOMPARE(panel.document_edited(), stored.has_value());
        if (!stored)
            return;
        QCOMPARE(panel.session().values.value(key), *stored);
        QCOMPARE(panel.history()->text(0), QStringLiteral("Fill form field"));
        // The next box starts on the stored value.
        fill.folivo.prompts().script(PromptReply::cancel());
        panel.fill_field(*widget);
        // A list starts on the display text again, so "Germany" is expected although "DE" is
        // stored. A text field starts on the stored text itself.
        QCOMPARE(fill.folivo.prompts().records().last().initial, list ? reply : *stored);
    }

    void undoing_a_fill_restores_or_removes_the_value()
    {
        FillSign fill(cvn::test::every_kind_form_pdf());
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        // Copied, so it stays usable whatever the fills and undos below do to the page's own list
        // of fields.
        const cvn::pdf::WidgetInfo name = *field_named(fill.page(), "name");
        const cvn::pdf::FieldKey key{fill.page().source, "name"};
        // Two fills in a row give two history entries, so the undos can be checked one step at a
        // time: from "Cy" to "Bea", then to no value.
        for (const QString& typed : {QStringLiteral("Bea"), QStringLiteral("Cy")}) {
            fill.folivo.prompts().script(PromptReply::text(typed));
            panel.fill_field(name);
        }
        QCOMPARE(panel.session().values.value(key), QStringLiteral("Cy"));
        const int generation = panel.previews().generation();
        panel.history()->undo();
        QCOMPARE(panel.session().values.value(key), QStringLiteral("Bea"));
        // The page is rendered again with the earlier value.
        QVERIFY(panel.previews().generation() > generation);
        panel.history()->undo();
        // The entry is removed altogether rather than set to the form's own "Ann", so the session
        // again holds no change for this field.
        QVERIFY(!panel.session().values.contains(key));
        panel.history()->redo();
        QCOMPARE(panel.session().values.value(key), QStringLiteral("Bea"));
    }

    void a_value_shows_in_every_widget_of_its_field()
    {
        FillSign fill(cvn::test::every_kind_form_pdf());
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        fill.folivo.prompts().script(PromptReply::text("Quokka"));
        // Filled once, through the first widget of that name that field_named() finds.
        panel.fill_field(*field_named(fill.page(), "twice"));
        const QByteArray pdf = cvn::pdf::export_bytes(panel.session());
        QString report;
        QVERIFY2(cvn::test::passes_qpdf_check(pdf, &report), qPrintable(report));
        // Two occurrences in the exported text show that the value is drawn in both widgets, not
        // just in the one that was filled.
        QCOMPARE(cvn::test::extracted_text(pdf).count("Quokka"), 2);
    }

    void clicking_a_highlighted_field_fills_it()
    {
        FillSign fill(cvn::test::every_kind_form_pdf());
        QVERIFY(fill.loaded);
        PdfEditStudio& panel = fill.panel();
        cvn::studios::FieldItem* name = nullptr;
        for (QGraphicsItem* item : panel.scene->items()) {
            auto* field = dynamic_cast<cvn::studios::FieldItem*>(item);
            // The space after "name" belongs to the match: without it a field whose name merely
            // begins that way could be taken.
            if (field && field->toolTip().startsWith("name "))
                name = field;
        }
        QVERIFY(name);
        // Scrolls the field into sight first. Otherwise its centre could map to a point outside
        // the viewport and the click would miss it.
        panel.view->ensureVisible(name);
        fill.folivo.prompts().script(PromptReply::text("Bea"));
        // Mouse events of a graphics view arrive at its viewport, and mapFromScene() returns
        // viewport coordinates, so the click is sent there and not to the view itself.
        QTest::mouseClick(panel.view->viewport(), Qt::LeftButton, {},
                          panel.view->mapFromScene(name->sceneBoundingRect().center()));
        // The fill replaces the scene, so it runs after the press, never inside it.
        QVERIFY(fill.folivo.prompts().records().isEmpty());
        // Waiting runs the event loop, which lets the postponed fill open its box and take the
        // scripted answer.
        QVERIFY(QTest::qWaitFor([&] { return !fill.folivo.prompts().records().isEmpty(); }, 5000));
        QCOMPARE(panel.session().values.value({fill.page().source, "name"}), QStringLiteral("Bea"));
        // The fill has the page drawn again; the test ends only when no preview is running and the
        // page has an image.
        QVERIFY(fill.drawn());
    }
};

CVN_TEST_MAIN(TestFillSign)
#include "tst_fill_sign.moc"
