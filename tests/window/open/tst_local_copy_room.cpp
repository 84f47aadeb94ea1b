// Whether a copy of a cloud file fits on its drive, at the limits.
#include "window/open/local_copy_room.h"

#include "support/fixtures/test_main.h"

using namespace cvn;

class TestLocalCopyRoom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editable_copies_keep_their_headroom_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("free_space");
        QTest::addColumn<bool>("fits");
        const qint64 plenty = qint64(1) << 50;
        QTest::newRow("5 GiB exactly") << qint64(5368709120) << plenty << true;
        QTest::newRow("one byte more") << qint64(5368709121) << plenty << false;
        QTest::newRow("20 GiB left exactly") << qint64(1000) << qint64(21474836480) + 1000 << true;
        QTest::newRow("one byte under 20 GiB left") << qint64(1000) << qint64(21474836480) + 999 << false;
        QTest::newRow("empty file on a full drive") << qint64(0) << qint64(0) << false;
    }

    void editable_copies_keep_their_headroom()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, free_space);
        QFETCH(bool, fits);
        QCOMPARE(has_edit_headroom(size, free_space), fits);
    }

    void previews_leave_their_reserve_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("free_space");
        QTest::addColumn<bool>("fits");
        const qint64 reserve = qint64(64) * 1024 * 1024;
        QTest::newRow("reserve left exactly") << qint64(4096) << reserve + 4096 << true;
        QTest::newRow("one byte short") << qint64(4096) << reserve + 4095 << false;
        QTest::newRow("empty file, reserve free") << qint64(0) << reserve << true;
        QTest::newRow("larger than the drive") << (qint64(1) << 40) << reserve << false;
    }

    void previews_leave_their_reserve()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, free_space);
        QFETCH(bool, fits);
        QCOMPARE(has_preview_room(size, free_space), fits);
    }
};

CVN_TEST_MAIN(TestLocalCopyRoom)
#include "tst_local_copy_room.moc"
