// The cache of HeadObject answers: an answer serves only the version of the
// object it answered, keeps only the time metadata, and the cache stays
// within its capacity.
#include "storage/builtin/head_answer_cache.h"

#include "support/fixtures/test_main.h"

using cvn::HeadAnswerCache;
using cvn::s3::ObjectInfo;
using cvn::s3::ObjectSummary;

namespace {

// Shared by listed() and answer_for(), so a listing and the answer built from it agree on etag,
// size and time until a test changes one of them.
const QDateTime LISTED_AT(QDate(2024, 3, 2), QTime(9, 30), Qt::UTC);

// The key is the sole part that varies, so a miss for another key can't come from a different
// etag, size or time.
ObjectSummary listed(const std::string& key = "many/a.txt")
{
    return {key, 5, "\"e1\"", LISTED_AT, "STANDARD"};
}

ObjectInfo answer_for(const ObjectSummary& object)
{
    ObjectInfo info;
    info.etag = object.etag;
    info.size = object.size;
    info.last_modified = LISTED_AT;
    // The "owner" entry is there to be dropped: only_the_time_metadata_is_kept() expects the other
    // two back without it.
    info.metadata = {{"created", "2024-03-01 08:00:00"}, {"modified", "2024-03-02 09:30:00"}, {"owner", "ann"}};
    return info;
}

}  // namespace

// QFETCH and addColumn carry the listing through QVariant, which needs the type declared, and the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ObjectSummary)

class TestHeadAnswerCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_answer_serves_only_its_version_data()
    {
        QTest::addColumn<ObjectSummary>("later");
        QTest::addColumn<bool>("served");
        // The object is reset before each changed row, so that row differs from the kept listing
        // in a single field.
        ObjectSummary object = listed();
        QTest::newRow("unchanged") << object << true;
        object = listed();
        object.etag = "\"e2\"";
        QTest::newRow("other content") << object << false;
        object = listed();
        object.size = 6;
        QTest::newRow("other size") << object << false;
        object = listed();
        object.last_modified = LISTED_AT.addSecs(1);
        QTest::newRow("written again") << object << false;
        QTest::newRow("other key") << listed("many/b.txt") << false;
    }
    void an_answer_serves_only_its_version()
    {
        QFETCH(ObjectSummary, later);
        QFETCH(bool, served);
        HeadAnswerCache cache;
        cache.keep("bkt", listed(), answer_for(listed()));
        QCOMPARE(cache.find("bkt", later).has_value(), served);
        // The listing is the one that was kept, so this miss shows that the bucket is part of the
        // lookup.
        QVERIFY(!cache.find("other", listed()));
    }

    void only_the_time_metadata_is_kept()
    {
        HeadAnswerCache cache;
        cache.keep("bkt", listed(), answer_for(listed()));
        const std::optional<ObjectInfo> kept = cache.find("bkt", listed());
        QVERIFY(kept);
        const cvn::s3::Metadata expected{{"created", "2024-03-01 08:00:00"}, {"modified", "2024-03-02 09:30:00"}};
        QCOMPARE(kept->metadata, expected);
        QCOMPARE(kept->last_modified, LISTED_AT);
    }

    // An answer of another version than the one listed (the object changed
    // between the two requests), or one that cannot be told apart, is not kept.
    void an_answer_of_another_version_is_not_kept()
    {
        HeadAnswerCache cache;
        ObjectInfo newer = answer_for(listed());
        newer.etag = "\"e2\"";
        cache.keep("bkt", listed(), newer);
        QVERIFY(!cache.find("bkt", listed()));

        // Here the listing and the answer agree, but on an empty etag, which doesn't prove that
        // they are the same version.
        ObjectSummary untagged = listed();
        untagged.etag.clear();
        cache.keep("bkt", untagged, answer_for(untagged));
        QVERIFY(!cache.find("bkt", untagged));
    }

    void a_full_cache_starts_over()
    {
        HeadAnswerCache cache(3);
        for (const char* key : {"a", "b", "c"})
            cache.keep("bkt", listed(key), answer_for(listed(key)));
        // The cache holds its three entries already, and "a" is one of them. Keeping it again must
        // not count as a fourth and empty the cache, which finding "c" proves.
        cache.keep("bkt", listed("a"), answer_for(listed("a")));
        QVERIFY(cache.find("bkt", listed("c")));
        // A fourth key exceeds the capacity of 3: "a", "b" and "c" all go, and "d" is the one
        // entry left.
        cache.keep("bkt", listed("d"), answer_for(listed("d")));
        QVERIFY(cache.find("bkt", listed("d")));
        for (const char* key : {"a", "b", "c"})
            QVERIFY(!cache.find("bkt", listed(key)));
    }
};

CVN_TEST_MAIN(TestHeadAnswerCache)
#include "tst_head_answer_cache.moc"
