// Folivo's page preview with the render step held by the test: one render at
// a time and only the newest request after it, the cache of four pages and
// what invalidates it, stale results dropped, and the scene a page is drawn in.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/pdf/edit_command.h"
#include "cvn/pdf/preview_worker.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/pdf_edit/field_item.h"
#include "studios/pdf_edit/overlay_item.h"
#include "studios/pdf_edit/page_thumbnail.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QSemaphore>
#include <QUndoStack>

#include <algorithm>
#include <memory>

using cvn::studios::PdfEditStudio;
using cvn::test::FolivoPanel;
using cvn::test::TempTree;

namespace {

// Drives the page preview of PdfEditStudio with renders the test can stop and let go. The panel
// gets a factory that notes each page and returns a GatedPreview, which takes one permit from a
// shared semaphore before it renders. Tests pick pages, release permits, wait until nothing runs,
// and then compare the rows rendered, the image's width and the scene's items. Releasing 100
// permits at once lets a whole test run freely. Five pages are one more than the cache holds.
constexpr int PAGE_COUNT = 5;
// Larger than any page width here (100 to 500), so the image of a turned page is wider than that
// of any upright one.
constexpr double PAGE_HEIGHT = 600;

// Page `row` is 100 · (row + 1) points wide, so an image tells its page.
double page_width(int row)
{
    // Images have two pixels to a point: row 3 is 400 points wide and its image 800 pixels.
    return 100.0 * (row + 1);
}

QByteArray widening_pages()
{
    cvn::test::PdfBuilder pdf;
    for (int row = 0; row < PAGE_COUNT; ++row)
        pdf.add_page({0, 0, page_width(row), PAGE_HEIGHT});
    return pdf.bytes();
}

// A preview worker that renders only once the test lets it.
class GatedPreview final : public cvn::pdf::PreviewWorker {
public:
    GatedPreview(cvn::pdf::PdfSession session, QString page_id, int generation, std::shared_ptr<QSemaphore> gate)
        : PreviewWorker(std::move(session), std::move(page_id), generation)
        , gate_(std::move(gate))
    {
    }

protected:
    void work() override
    {
        // Blocks the worker while the test goes on. Each render takes one permit, so release(1)
        // lets exactly one through.
        gate_->acquire();
        PreviewWorker::work();
    }

private:
    // Shared with the fixture, so the semaphore lives as long as any worker that may wait on it.
    const std::shared_ptr<QSemaphore> gate_;
};

// A panel whose renders wait at the gate, with the page of every render
// started, in order.
struct GatedFolivo {
    explicit GatedFolivo(const QByteArray& pdf)
        : folivo({nullptr, [this](cvn::pdf::PdfSession session, QString page_id, int generation) {
                      // Noted when the worker is made, before it reaches the gate, so rendered()
                      // also counts a render that is still held.
                      started.append(page_id);
                      return std::make_unique<GatedPreview>(std::move(session), std::move(page_id), generation,
                                                            gate);
                  }})
    {
        // Only starts the import; a test waits for folivo.imported() before it relies on the
        // pages.
        folivo.panel->add_paths({tree.make_file("pages.pdf", pdf)});
    }
    // A render still held would hold the panel's shut-down.
    ~GatedFolivo() { gate->release(1000); }

    PdfEditStudio& panel() const { return *folivo.panel; }
    // The rows of the pages rendered so far.
    QList<int> rendered() const
    {
        QList<int> rows;
        for (const QString& id : started) {
            const auto& pages = folivo.panel->session().pages;
            // Ids become rows by their place in the session as it is now. An id no longer there
            // gives the number of pages, a row that does not exist.
            rows.append(int(std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.id == id; })
                            - pages.begin()));
        }
        return rows;
    }
    // Waits for an image and for no render running, but does not say which page the image shows;
    // tests tell that by its width.
    bool shown() const
    {
        return QTest::qWaitFor(
            [this] { return panel().previews().running().isEmpty() && !panel().current_image().isNull(); }, 30000);
    }
    // Makes `row` current and waits for its image.
    bool show(int row) const
    {
        // For a cached page no render starts, so shown() holds without a new entry in rendered().
        panel().page_list->setCurrentRow(row);
        return shown();
    }

    // The factory uses the gate and the list, and the panel reads from the tree. They stand before
    // folivo so that they are built before it and destroyed after it.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    QStringList started;
    TempTree tree;
    FolivoPanel folivo;
};

template <typename Item>
QList<Item*> items_of(const QGraphicsScene& scene)
{
    QList<Item*> found;
    for (QGraphicsItem* item : scene.items()) {
        // The cast also matches derived classes, so a search for QGraphicsRectItem returns the
        // panel's own items built on it as well.
        if (auto* typed = dynamic_cast<Item*>(item))
            found.append(typed);
    }
    return found;
}

}  // namespace

class TestPdfEditPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void picks_during_a_render_lead_to_one_more_of_the_last()
    {
        GatedFolivo gated(widening_pages());
        QVERIFY(gated.folivo.imported());
        // The render of row 0 has started and waits at the gate, so the status below is still that
        // of a page being loaded.
        QTRY_COMPARE(gated.rendered(), QList<int>{0});
        QCOMPARE(gated.panel().status->text(), QStringLiteral("Loading page…"));
        for (int row : {1, 2, 3})
            gated.panel().page_list->setCurrentRow(row);
        // The three picks started no workers of their own; the one held at the gate is still
        // alone.
        QCOMPARE(gated.panel().workers().size(), 1);

        gated.gate->release(100);
        QVERIFY(gated.shown());
        // Rows 1 and 2 were replaced by row 3 before the gate opened and are never rendered.
        QCOMPARE(gated.rendered(), (QList<int>{0, 3}));
        QCOMPARE(gated.panel().current_image().width(), int(2 * page_width(3)));
        QCOMPARE(gated.panel().status->text(), QStringLiteral("5 pages"));
        // The first page's image came for an older request: never shown,
        // never its thumbnail.
        QVERIFY(gated.panel().page_list->item(0)->icon().isNull());
        const QIcon thumbnail = gated.panel().page_list->item(3)->icon();
        QVERIFY(!thumbnail.isNull());
        // On white paper, as the view shows the page: the render itself is
        // transparent where nothing is printed.
        QCOMPARE(thumbnail.pixmap(cvn::studios::THUMBNAIL_SIZE).toImage().pixelColor(1, 1), QColor(Qt::white));
        // An icon's sizes are in device pixels, so the limit grows with the screen's ratio.
        const qreal ratio = gated.panel().devicePixelRatioF();
        for (const QSize& size : thumbnail.availableSizes()) {
            QVERIFY2(size.width() <= cvn::studios::THUMBNAIL_SIZE.width() * ratio
                         && size.height() <= cvn::studios::THUMBNAIL_SIZE.height() * ratio,
                     qPrintable(QStringLiteral("%1×%2").arg(size.width()).arg(size.height())));
        }
    }

    void four_pages_come_from_the_cache_and_a_fifth_evicts_the_first()
    {
        GatedFolivo gated(widening_pages());
        gated.gate->release(100);
        QVERIFY(gated.folivo.imported());
        QVERIFY(gated.shown());
        // Row 0 is shown already. The first three picks fill the cache with rows 0 to 3, and the
        // other four are answered from it, so eight pages shown cost four renders.
        for (int row : {1, 2, 3, 0, 1, 2, 3})
            QVERIFY(gated.show(row));
        QCOMPARE(gated.rendered(), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(gated.panel().current_image().width(), int(2 * page_width(3)));

        // Row 4 pushes out row 0. Showing row 0 again needs a render and pushes out row 1, while
        // row 2 is still cached.
        QVERIFY(gated.show(4));
        QVERIFY(gated.show(0));
        QVERIFY(gated.show(2));
        QCOMPARE(gated.rendered(), (QList<int>{0, 1, 2, 3, 4, 0}));
        QCOMPARE(gated.panel().current_image().width(), int(2 * page_width(2)));
    }

    void a_rotation_invalidates_its_page_and_a_form_value_every_page()
    {
        GatedFolivo gated(widening_pages());
        gated.gate->release(100);
        QVERIFY(gated.folivo.imported());
        QVERIFY(gated.shown());
        QVERIFY(gated.show(1));
        // rotate() turns the selected rows, so the row is selected as well as current.
        gated.folivo.select_rows({1});
        gated.panel().rotate();
        QVERIFY(gated.shown());
        QCOMPARE(gated.rendered(), (QList<int>{0, 1, 1}));
        // Row 1 is 200×600 points; turned, it is 600 wide, so its image has 1200 pixels and not
        // 400.
        QCOMPARE(gated.panel().current_image().width(), int(2 * PAGE_HEIGHT));
        // Turning row 1 left the image of row 0 in the cache, so no render is added.
        QVERIFY(gated.show(0));
        QCOMPARE(gated.rendered(), (QList<int>{0, 1, 1}));

        cvn::pdf::PdfSession& session = gated.panel().session();
        // Written straight into the session, past the panel, so request_preview() has to be called
        // for the change to be noticed. The value is kept by source and field name, not by page.
        session.values.insert({session.pages.first().source, QStringLiteral("name")}, QStringLiteral("Ann"));
        gated.panel().request_preview();
        QVERIFY(gated.shown());
        QVERIFY(gated.show(1));
        // Rows 0 and 1 were both cached, and both are rendered once more after the value changed.
        QCOMPARE(gated.rendered(), (QList<int>{0, 1, 1, 0, 1}));
    }

    // The same page asked again (turned) while its old render runs: the old
    // image is neither shown nor cached for the turned page.
    void a_render_older_than_a_rotation_is_dropped()
    {
        GatedFolivo gated(widening_pages());
        QVERIFY(gated.folivo.imported());
        QTRY_COMPARE(gated.rendered(), QList<int>{0});
        gated.folivo.select_rows({0});
        gated.panel().rotate();
        // One permit ends the old render only; the one for the turned page starts and waits at the
        // gate.
        gated.gate->release(1);
        QTRY_COMPARE(gated.rendered(), (QList<int>{0, 0}));
        // The old render is over by now, since the next starts only after it, and yet its image
        // was not taken.
        QVERIFY(gated.panel().current_image().isNull());
        QVERIFY(gated.panel().scene->items().isEmpty());

        gated.gate->release(100);
        QVERIFY(gated.shown());
        QCOMPARE(gated.panel().current_image().width(), int(2 * PAGE_HEIGHT));
        // Leaving and coming back reads row 0 from the cache. An old image stored there would be
        // 200 pixels wide and not 1200.
        QVERIFY(gated.show(1));
        QVERIFY(gated.show(0));
        QCOMPARE(gated.panel().current_image().width(), int(2 * PAGE_HEIGHT));
        QCOMPARE(gated.rendered(), (QList<int>{0, 0, 1}));
    }

    void redraw_lays_the_page_out_in_display_space()
    {
        cvn::test::PdfBuilder pdf;
        QPDFObjectHandle page = pdf.add_page();
        pdf.text_field(page, QStringLiteral("name"), {100, 600, 300, 630});
        GatedFolivo gated(pdf.bytes());
        gated.gate->release(100);
        QVERIFY(gated.folivo.imported());
        QVERIFY(gated.shown());
        PdfEditStudio& panel = gated.panel();
        const QGraphicsScene& scene = *panel.scene;
        // The page is 612×792 with a margin of 8 on each side: 612 + 16 = 628 and 792 + 16 = 808.
        QCOMPARE(scene.sceneRect(), QRectF(-8, -8, 628, 808));
        QVERIFY(items_of<cvn::studios::FieldItem>(scene).isEmpty());

        // The reference is still used by the edit command at the end of the test, so nothing in
        // between may add or remove pages.
        cvn::pdf::Page& shown = panel.session().pages.first();
        shown.overlays.append({QStringLiteral("text"), {50, 50, 100, 20}, QStringLiteral("Hi"), {}, QStringLiteral("o")});
        panel.session().erase_regions.append({shown.id, {100, 100, 200, 150}});
        // Belongs to no page shown here, so it must not add a fourth rectangle to the three
        // counted below.
        panel.session().erase_regions.append({QStringLiteral("another page"), {0, 0, 10, 10}});
        // The overlay and the regions were put into the session directly; the redraw that comes
        // with the change of mode brings them into the scene.
        panel.mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);

        const QList<cvn::studios::FieldItem*> fields = items_of<cvn::studios::FieldItem>(scene);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first()->toolTip(), QStringLiteral("name — click to fill"));
        QCOMPARE(items_of<cvn::studios::OverlayItem>(scene).size(), 1);
        const QList<QGraphicsPixmapItem*> images = items_of<QGraphicsPixmapItem>(scene);
        QCOMPARE(images.size(), 1);
        // The image is 1224 pixels wide for 612 points, so half size makes one scene unit a point.
        QCOMPARE(images.first()->scale(), 612.0 / 1224);
        QCOMPARE(images.first()->zValue(), 0.0);

        QList<QGraphicsRectItem*> rects;
        for (QGraphicsRectItem* rect : items_of<QGraphicsRectItem>(scene)) {
            // Leaves out the field and overlay items, so that paper, outline and erased area
            // remain.
            if (!dynamic_cast<cvn::studios::FieldItem*>(rect) && !dynamic_cast<cvn::studios::OverlayItem*>(rect))
                rects.append(rect);
        }
        // The order of scene.items() is not what is tested; sorted by layer, the three have fixed
        // places: -1, 0.5 and 5.
        std::sort(rects.begin(), rects.end(), [](auto* a, auto* b) { return a->zValue() < b->zValue(); });
        QCOMPARE(rects.size(), 3);
        const QGraphicsRectItem& paper = *rects.at(0);
        QCOMPARE(paper.zValue(), -1.0);
        QCOMPARE(paper.rect(), QRectF(0, 0, 612, 792));
        QCOMPARE(paper.pen().style(), Qt::NoPen);
        QCOMPARE(paper.brush().color(), QColor(Qt::white));
        const QGraphicsRectItem& outline = *rects.at(1);
        QCOMPARE(outline.zValue(), 0.5);
        QCOMPARE(outline.rect(), QRectF(0, 0, 612, 792));
        QCOMPARE(outline.pen().color(), QColor(0x64, 0x74, 0x8b));
        QCOMPARE(outline.brush().style(), Qt::NoBrush);
        const QGraphicsRectItem& erased = *rects.at(2);
        QCOMPARE(erased.zValue(), 5.0);
        // PDF heights count from the bottom of the page and the scene's from the top: the upper
        // edge at 150 becomes 792 - 150 = 642, and the height is 150 - 100 = 50.
        QCOMPARE(erased.rect(), QRectF(100, 792 - 150, 100, 50));
        QCOMPARE(erased.pen().color(), QColor(0xe8, 0x79, 0x28));
        QCOMPARE(erased.brush().color(), QColor(Qt::white));

        // Field highlights belong to Fill & Sign; the overlay shows in both modes.
        panel.mode_row->setCurrentIndex(PdfEditStudio::PDF_PAGES);
        QVERIFY(items_of<cvn::studios::FieldItem>(scene).isEmpty());
        QCOMPARE(items_of<cvn::studios::OverlayItem>(scene).size(), 1);
        panel.zoom->setValue(200);
        panel.redraw();
        QCOMPARE(panel.view->zoom_percent(), 200);
        QCOMPARE(panel.view->transform().m11(), 2.0);

        // An edit redraws on the next turn, never inside the push.
        const auto marks = [&] {
            const QList<QGraphicsItem*> items = scene.items();
            return std::count_if(items.begin(), items.end(),
                                 [](const QGraphicsItem* item) { return item->zValue() == 5.0; });
        };
        QCOMPARE(marks(), 1);
        // QUndoStack::push runs the command's first function at once and takes ownership of it.
        // The session therefore holds two regions for the page while the scene still shows one
        // mark.
        panel.history()->push(new cvn::pdf::EditCommand(
            QStringLiteral("erase"),
            [&] { panel.session().erase_regions.append({shown.id, {300, 300, 350, 350}}); },
            [&] { panel.session().erase_regions.removeLast(); }));
        QCOMPARE(marks(), 1);
        QTRY_COMPARE(marks(), 2);
        panel.history()->undo();
        QTRY_COMPARE(marks(), 1);
    }

    void a_failed_render_says_why_and_shows_nothing()
    {
        GatedFolivo gated(widening_pages());
        gated.gate->release(100);
        QVERIFY(gated.folivo.imported());
        QVERIFY(gated.shown());
        // The page's source bytes gone: the export of the page fails.
        cvn::pdf::PdfSession& session = gated.panel().session();
        // The page stays in the session and only its source is replaced. Row 1 has not been shown
        // yet, so the cache cannot answer for it.
        session.sources.insert(session.pages.at(1).source, QByteArray("not a pdf"));
        gated.panel().page_list->setCurrentRow(1);
        // Nothing running is also true before the second render starts, so the count of renders is
        // needed too.
        QTRY_VERIFY(gated.panel().previews().running().isEmpty() && gated.rendered().size() == 2);
        QTRY_VERIFY(gated.panel().status->text() != QStringLiteral("Loading page…"));
        // The image of row 0 was on show before; a failure must not leave it standing for row 1.
        QVERIFY(gated.panel().current_image().isNull());
        QVERIFY(gated.panel().scene->items().isEmpty());
    }
};

CVN_TEST_MAIN(TestPdfEditPreview)
#include "tst_pdf_edit_preview.moc"
