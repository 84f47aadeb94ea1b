// What a rendered page is kept by and for how long, and the page list's
// icon made from it.
#include "studios/pdf_edit/page_thumbnail.h"
#include "studios/pdf_edit/preview_cache.h"

#include "support/fixtures/test_main.h"

#include <QPixmap>

using cvn::pdf::Page;
using cvn::pdf::PdfSession;
using cvn::studios::PreviewCache;
using cvn::studios::PreviewKey;
using cvn::studios::preview_key;

namespace {

// Works on hand-made data, with no PDF rendered: plain images stand in for rendered pages, and
// sessions are filled in directly. The cache tests recognise a stored image by its grey shade, the
// key tests compare what preview_key gives before and after a session changes, and the icon test
// measures what is left of a large image. Each test builds its own cache or session, so none
// depends on another having run.
QImage filled(int shade)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
}

PreviewKey key(const QString& id)
{
    return {id, 0, "[]"};
}

// Both pages come from source "s1", so a value stored under that source concerns them both, while
// their ids keep their keys apart.
PdfSession two_pages()
{
    PdfSession session;
    for (const QString id : {"a", "b"}) {
        Page page;
        page.source = "s1";
        page.id = id;
        session.pages.append(page);
    }
    return session;
}

}  // namespace

class TestPreviewCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeps_the_last_four_stored_first_in_first_out()
    {
        PreviewCache cache;
        for (int i = 1; i <= 4; ++i)
            cache.store(key(QString::number(i)), filled(i));
        // Storing again replaces the image and keeps its place.
        cache.store(key("1"), filled(10));
        QCOMPARE(cache.find(key("1"))->pixelColor(0, 0), QColor(10, 10, 10));
        QCOMPARE(cache.size(), 4);

        // The order is still 1, 2, 3, 4, so the fifth entry pushes out 1. Had the second store
        // renewed its place, 2 would have gone instead.
        cache.store(key("5"), filled(5));
        QCOMPARE(cache.size(), 4);
        QVERIFY(!cache.find(key("1")));
        for (int i = 2; i <= 5; ++i)
            QCOMPARE(cache.find(key(QString::number(i)))->pixelColor(0, 0), QColor(i, i, i));
    }

    void a_rotation_changes_its_page_and_a_value_every_page()
    {
        PdfSession session = two_pages();
        const PreviewKey a = preview_key(session, session.pages[0]);
        const PreviewKey b = preview_key(session, session.pages[1]);
        QVERIFY(a != b);
        QCOMPARE(preview_key(session, session.pages[0]), a);

        session.rotate({"a"});
        QVERIFY(preview_key(session, session.pages[0]) != a);
        QCOMPARE(preview_key(session, session.pages[1]), b);

        // Taken anew after the rotation, so that the next difference can come from the value
        // alone.
        const PreviewKey rotated = preview_key(session, session.pages[0]);
        session.values[{"s1", "name"}] = "Ada";
        QVERIFY(preview_key(session, session.pages[0]) != rotated);
        QVERIFY(preview_key(session, session.pages[1]) != b);
    }

    void values_that_read_alike_joined_make_different_keys()
    {
        PdfSession one = two_pages();
        // Joined with commas, both sessions would read "a,b,c".
        one.values[{"s1", "a,b"}] = "c";
        PdfSession other = two_pages();
        other.values[{"s1", "a"}] = "b,c";
        QVERIFY(preview_key(one, one.pages[0]) != preview_key(other, other.pages[0]));
    }

    void thumbnail_holds_only_the_icon_size_data()
    {
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("stored");
        // The height is cut down, not rounded: 1584 * 64 / 1224 is 82.8 and gives 82; at ratio 2
        // the width is 128 and 165.6 gives 165. For 1600 x 1 the result would be 0, so it is held
        // at 1.
        QTest::newRow("letter") << QSize(1224, 1584) << 1.0 << QSize(64, 82);
        QTest::newRow("letter at 2x") << QSize(1224, 1584) << 2.0 << QSize(128, 165);
        QTest::newRow("landscape") << QSize(1600, 800) << 1.0 << QSize(64, 32);
        QTest::newRow("a thread of a page keeps a row") << QSize(1600, 1) << 1.0 << QSize(64, 1);
    }
    void thumbnail_holds_only_the_icon_size()
    {
        QFETCH(QSize, preview);
        QFETCH(qreal, ratio);
        QFETCH(QSize, stored);
        QImage image(preview, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QIcon icon = cvn::studios::page_thumbnail(image, ratio);
        QCOMPARE(icon.availableSizes().size(), 1);
        // QIcon does not scale a pixmap up, so asking for the full preview size returns the
        // largest one stored.
        const QPixmap largest = icon.pixmap(preview, 1.0);
        QCOMPARE(largest.size(), stored);
        QCOMPARE(largest.toImage().pixelColor(stored.width() / 2, stored.height() / 2), QColor(Qt::darkBlue));
    }
};

CVN_TEST_MAIN(TestPreviewCache)
#include "tst_preview_cache.moc"
