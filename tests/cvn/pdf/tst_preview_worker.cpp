// The page preview: its pixel size (2 px/pt, 1600 px at most, halves to
// even, never zero), the rendered page without overlays or erase marks, and
// what it echoes back.
#include "cvn/pdf/preview_worker.h"

#include "cvn/pdf/export_bytes.h"
#include "cvn/pdf/render_input.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QPainter>
#include <QSignalSpy>

using cvn::pdf::PdfSession;
using cvn::pdf::PreviewWorker;

namespace {

// A session of one page of `width` × `height` points showing "Page" at (72, 700).
PdfSession one_page(cvn::test::TempTree& tree, double width = 612, double height = 792)
{
    cvn::test::PdfBuilder builder;
    builder.add_page({0, 0, width, height}, std::nullopt, std::nullopt, QStringLiteral("Page"));
    PdfSession session;
    session.add(tree.make_file("page.pdf", builder.bytes()));
    return session;
}

cvn::JobEnd run(PreviewWorker& worker)
{
    QSignalSpy ended(&worker, &PreviewWorker::ended);
    worker.start();
    if (!ended.wait(60'000))
        return cvn::JobEnd::failure(cvn::JobErrorKind::other, QStringLiteral("no end"));
    worker.wait();
    return ended.first().first().value<cvn::JobEnd>();
}

// Whether any pixel of `area` (in pixels) is darker than light grey, seen
// over white: the rendered page's paper may be transparent.
bool has_ink(const QImage& rendered, QRect area)
{
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, rendered);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 160)
                return true;
        }
    }
    return false;
}

// Where a box of the 612 × 792 page lies at 2 px/pt.
QRect pixels_of(const cvn::pdf::Box& box)
{
    return QRect(QPoint(int(box.x0 * 2), int((792 - box.y1) * 2)), QPoint(int(box.x1 * 2) - 1, int((792 - box.y0) * 2) - 1));
}

}  // namespace

class TestPreviewWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pixel_size_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("letter at 2 px/pt") << QSizeF(612, 792) << QSize(1224, 1584);
        QTest::newRow("longer side capped at 1600") << QSizeF(2000, 1000) << QSize(1600, 800);
        QTest::newRow("1224.5 halves to even") << QSizeF(612.25, 792) << QSize(1224, 1584);
        QTest::newRow("500.5 halves to even") << QSizeF(3200, 1001) << QSize(1600, 500);
        QTest::newRow("1.5 halves up to even") << QSizeF(0.75, 100) << QSize(2, 200);
        QTest::newRow("2.5 halves down to even") << QSizeF(1.25, 100) << QSize(2, 200);
        QTest::newRow("0.5 stays one pixel") << QSizeF(0.25, 100) << QSize(1, 200);
        QTest::newRow("a hairline page stays visible") << QSizeF(14400, 1) << QSize(1600, 1);
    }
    void pixel_size()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSize, pixels);
        QCOMPARE(cvn::pdf::preview_pixel_size(points), pixels);
    }

    // The page view draws overlays and erase marks over the preview; drawn
    // into it as well, they would show twice and an erase would hide what it
    // marks.
    void renders_the_page_alone_and_echoes_its_request()
    {
        cvn::test::TempTree tree;
        PdfSession session = one_page(tree);
        const cvn::pdf::Box text{72, 700, 150, 724};
        const cvn::pdf::Box check{300, 300, 500, 500};
        cvn::pdf::Page& page = session.pages[0];
        page.overlays.append({QStringLiteral("check"), {check.x0, check.y0, check.x1 - check.x0, check.y1 - check.y0}, {}, {}, QStringLiteral("o1")});
        session.erase_regions.append({page.id, text});

        // Control: the overlay does draw where the test looks for it.
        cvn::pdf::RenderInput drawn(cvn::pdf::export_bytes(session));
        QVERIFY(has_ink(drawn.document().render(0, QSize(1224, 1584)), pixels_of(check)));

        PreviewWorker worker(session, page.id, 7);
        const cvn::JobEnd end = run(worker);
        QVERIFY2(end.succeeded(), qPrintable(end.message()));
        QCOMPARE(worker.generation, 7);
        QCOMPARE(worker.page_id, page.id);
        const QImage& image = worker.image();
        QCOMPARE(image.size(), QSize(1224, 1584));
        QVERIFY2(has_ink(image, pixels_of(text)), "the erase region was applied");
        QVERIFY2(!has_ink(image, pixels_of(check)), "the overlay was drawn");
    }

    void a_hairline_page_renders_a_pixel_high()
    {
        cvn::test::TempTree tree;
        const PdfSession session = one_page(tree, 14400, 1);
        PreviewWorker worker(session, session.pages[0].id, 1);
        const cvn::JobEnd end = run(worker);
        QVERIFY2(end.succeeded(), qPrintable(end.message()));
        QCOMPARE(worker.image().size(), QSize(1600, 1));
    }

    void a_page_not_in_the_session_fails_with_its_reason()
    {
        cvn::test::TempTree tree;
        const PdfSession session = one_page(tree);
        PreviewWorker worker(session, QStringLiteral("no such page"), 3);
        const cvn::JobEnd end = run(worker);
        QVERIFY(end.failed());
        QCOMPARE(end.message(), QStringLiteral("Add or select at least one page."));
        QVERIFY(worker.image().isNull());
        QCOMPARE(worker.generation, 3);
    }
};

CVN_TEST_MAIN(TestPreviewWorker)
#include "tst_preview_worker.moc"
