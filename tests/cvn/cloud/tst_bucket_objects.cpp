// How the built-in account copies an object of any size: one CopyObject up to
// 5 GiB, parts above it, planned from the size alone.
#include "cvn/cloud/bucket_objects.h"

#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/test_main.h"

namespace {

// Object sizes are turned into copy plans by copy_parts, with no object or server involved. An
// empty plan stands for a single CopyObject. Any other plan must cover the object from its first
// byte to its last without gap or overlap, within the limits on the number and size of parts.
constexpr quint64 MiB = 1024 * 1024;
constexpr quint64 GiB = 1024 * MiB;

}  // namespace

class TestBucketObjects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plans_copies_by_size_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("parts");
        QTest::newRow("empty") << quint64(0) << 0;
        QTest::newRow("small") << quint64(3) << 0;
        QTest::newRow("exactly 5 GiB") << 5 * GiB << 0;
        // Ten parts of 512 MiB make exactly 5 GiB, and the extra byte needs an eleventh.
        QTest::newRow("one byte over 5 GiB") << 5 * GiB + 1 << 11;
        QTest::newRow("50 GiB") << 50 * GiB << 100;
        // Parts of 512 MiB would come to 10240, over the limit of 10000, so they have to be
        // larger. The -1 leaves the exact count open.
        QTest::newRow("5 TiB, parts grown to stay within 10000") << 5 * 1024 * GiB << -1;
    }

    void plans_copies_by_size()
    {
        QFETCH(quint64, size);
        QFETCH(int, parts);
        const auto limits = cvn::cloud::TransferLimits::built_in_account();
        const std::vector<cvn::s3::ByteRange> ranges = cvn::cloud::copy_parts(size, limits);

        if (parts >= 0)
            QCOMPARE(int(ranges.size()), parts);
        if (ranges.empty())
            return;
        QVERIFY(ranges.size() <= std::size_t(cvn::s3::MAX_PART_NUMBER));
        quint64 next = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            QCOMPARE(quint64(ranges[i].first), next);
            QVERIFY(ranges[i].length() <= 5 * GiB);
            // The last part may be shorter than 5 MiB, as the single byte of the eleven-part plan
            // is.
            if (i + 1 < ranges.size())
                QVERIFY(ranges[i].length() >= 5 * MiB);
            // The last offset of a range is inclusive, so the next part starts one byte after it.
            next = ranges[i].last + 1;
        }
        QCOMPARE(next, size);
        if (parts > 0)
            QCOMPARE(quint64(ranges.front().length()), 512 * MiB);
    }
};

CVN_TEST_MAIN(TestBucketObjects)
#include "tst_bucket_objects.moc"
