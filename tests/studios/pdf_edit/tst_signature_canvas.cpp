// The signature canvas driven by real mouse events: what a click and a drag
// leave in the 760 × 300 image, the path rules, and clearing.
#include "studios/pdf_edit/signature_canvas.h"

#include "support/fixtures/test_main.h"

#include <QImage>
#include <QPainterPath>

using cvn::studios::SignatureCanvas;

namespace {

// The bounding box of every pixel with any ink.
QRect inked(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct ShownCanvas {
    ShownCanvas()
    {
        canvas.resize(SignatureCanvas::MIN_WIDTH, SignatureCanvas::MIN_HEIGHT);
        canvas.show();
    }
    SignatureCanvas canvas;
};

}  // namespace

class TestSignatureCanvas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_click_leaves_a_round_dot();
    void a_drag_lands_at_twice_the_scale_of_a_minimum_canvas();
    void smooth_path_data();
    void smooth_path();
    void only_the_left_button_draws_and_clear_empties_everything();
};

void TestSignatureCanvas::a_click_leaves_a_round_dot()
{
    ShownCanvas shown;
    QCOMPARE(shown.canvas.minimumSize(), QSize(380, 150));
    QTest::mouseClick(&shown.canvas, Qt::LeftButton, {}, QPoint(100, 75));
    QCOMPARE(shown.canvas.strokes().size(), 1);
    const QRect dot = inked(shown.canvas.image());
    QVERIFY2(!dot.isEmpty(), "a click inked nothing");
    QVERIFY2(dot.width() >= 4 && dot.width() <= 6 && dot.height() >= 4 && dot.height() <= 6,
             qPrintable(QStringLiteral("dot %1 × %2").arg(dot.width()).arg(dot.height())));
    QVERIFY(dot.contains(200, 150));
    // Round: the box's corners are lighter than its middle.
    const QImage& image = shown.canvas.image();
    QVERIFY(qAlpha(image.pixel(dot.topLeft())) < qAlpha(image.pixel(200, 150)));
    QCOMPARE(qAlpha(image.pixel(200, 150)), 255);
}

void TestSignatureCanvas::a_drag_lands_at_twice_the_scale_of_a_minimum_canvas()
{
    ShownCanvas shown;
    QTest::mousePress(&shown.canvas, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&shown.canvas, QPoint(55, 30));
    QTest::mouseRelease(&shown.canvas, Qt::LeftButton, {}, QPoint(100, 50));
    const QList<QPointF> stroke = shown.canvas.strokes().value(0);
    QCOMPARE(stroke.first(), QPointF(20, 20));
    QCOMPARE(stroke.last(), QPointF(200, 100));
    // Inked from one end to the other, and half a pen beyond them at most.
    const QRect line = inked(shown.canvas.image());
    QVERIFY2(QRect(17, 17, 187, 87).contains(line) && line.contains(QRect(20, 20, 181, 81)),
             qPrintable(QStringLiteral("%1,%2 %3 × %4")
                            .arg(line.x())
                            .arg(line.y())
                            .arg(line.width())
                            .arg(line.height())));

    // The PNG is the image itself: 760 × 300, transparent where not drawn.
    QImage decoded;
    QVERIFY(decoded.loadFromData(shown.canvas.png(), "PNG"));
    QCOMPARE(decoded.size(), QSize(760, 300));
    QCOMPARE(qAlpha(decoded.pixel(700, 250)), 0);
    QCOMPARE(qAlpha(decoded.pixel(110, 60)), 255);
}

void TestSignatureCanvas::smooth_path_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QList<QPointF>>("elements");  // the path's elements in order, control points included
    const QPointF a(10, 10), b(20, 30), c(40, 30), d(60, 10);
    QTest::newRow("none") << QList<QPointF>{} << QList<QPointF>{};
    QTest::newRow("one point") << QList<QPointF>{a} << QList<QPointF>{a, a + QPointF(0.1, 0)};
    QTest::newRow("a click's two equal points") << QList<QPointF>{a, a} << QList<QPointF>{a, a + QPointF(0.1, 0)};
    QTest::newRow("two points") << QList<QPointF>{a, b} << QList<QPointF>{a, b};
    // quadTo adds its control point and its end point as elements.
    QTest::newRow("four points")
        << QList<QPointF>{a, b, c, d}
        << QList<QPointF>{a, a + (b - a) * 2.0 / 3, (b + c) / 2 + (b - (b + c) / 2) * 2.0 / 3, (b + c) / 2,
                          (b + c) / 2 + (c - (b + c) / 2) * 2.0 / 3, (c + d) / 2 + (c - (c + d) / 2) * 2.0 / 3,
                          (c + d) / 2, d};
}

void TestSignatureCanvas::smooth_path()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QList<QPointF>, elements);
    const QPainterPath path = SignatureCanvas::smooth_path(points);
    QList<QPointF> got;
    for (int i = 0; i < path.elementCount(); ++i)
        got.append(path.elementAt(i));
    QCOMPARE(got.size(), elements.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(qFuzzyCompare(got[i].x() + 1, elements[i].x() + 1)
                     && qFuzzyCompare(got[i].y() + 1, elements[i].y() + 1),
                 qPrintable(QStringLiteral("element %1: %2,%3").arg(i).arg(got[i].x()).arg(got[i].y())));
}

void TestSignatureCanvas::only_the_left_button_draws_and_clear_empties_everything()
{
    ShownCanvas shown;
    QTest::mouseClick(&shown.canvas, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseMove(&shown.canvas, QPoint(80, 80));
    QVERIFY(!shown.canvas.has_strokes());
    QVERIFY(inked(shown.canvas.image()).isEmpty());

    // A move of less than half a pixel adds no point.
    QTest::mousePress(&shown.canvas, Qt::LeftButton, {}, QPoint(50, 50));
    QMouseEvent tiny(QEvent::MouseMove, QPointF(50.1, 50.1), shown.canvas.mapToGlobal(QPointF(50.1, 50.1)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&shown.canvas, &tiny);
    QCOMPARE(shown.canvas.strokes().value(0).size(), 1);
    QTest::mouseMove(&shown.canvas, QPoint(60, 50));
    QCOMPARE(shown.canvas.strokes().value(0).size(), 2);

    // Cleared mid-stroke: the stroke ends, so the release adds nothing.
    shown.canvas.clear();
    QTest::mouseRelease(&shown.canvas, Qt::LeftButton, {}, QPoint(70, 50));
    QVERIFY(!shown.canvas.has_strokes());
    QVERIFY(inked(shown.canvas.image()).isEmpty());
}

CVN_TEST_MAIN(TestSignatureCanvas)
#include "tst_signature_canvas.moc"
