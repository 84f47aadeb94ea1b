// The built-in cloud's search across its buckets while our S3 test server
// misbehaves: 503 SlowDown on a seeded 1 % of the requests (listing pages and
// the HeadObject of every match), which the retries must carry to the whole
// result; and a listing that never ends, each page saying more follows under
// a token never seen before while it gives the same objects again, which
// must end as a failure within LISTING_LIMIT, never run on or succeed.
#include "cloud_searches.h"

#include "slow_down.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "support/s3/cloud_account_server.h"

#include <QElapsedTimer>
#include <QSet>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace cvn::reliability {
namespace {

const std::vector<std::string> BUCKETS{"alpha", "beta", "gamma"};
constexpr int HIT_EVERY = 10;
constexpr int LISTING_LIMIT_MS = 30000;

// Objects in every bucket, one name in HIT_EVERY a "*.pdf"; the paths the search must find.
QSet<QString> seed_buckets(test::S3TestServer& server, int objects_each)
{
    QSet<QString> hits;
    for (const std::string& bucket : BUCKETS) {
        for (int i = 0; i < objects_each; ++i) {
            const bool hit = i % HIT_EVERY == 0;
            const std::string key = "docs/" + std::to_string(i % 7) + (hit ? "/scan-" : "/f-") + std::to_string(i)
                + (hit ? ".pdf" : ".txt");
            server.put_object(bucket, key, "x");
            if (hit)
                hits.insert(QString::fromStdString(bucket + "/" + key));
        }
    }
    return hits;
}

void search_under_slow_down(int objects_each, quint32 seed, Findings& found)
{
    const test::CloudAccountServer account(test::S3Backend::own, BUCKETS);
    test::S3TestServer& server = *account.own();
    const QSet<QString> expected = seed_buckets(server, objects_each);
    // The bucket list, every bucket's pages and a HeadObject per hit, with room for the retries.
    const int requests = 1 + int(BUCKETS.size()) * (objects_each / 1000 + 1) + int(expected.size());
    slow_down_one_percent(server, {}, 2 * requests, seed);
    const int before = server.request_count();
    QSet<QString> paths;
    try {
        CloudBucketsProvider provider(account.settings());
        for (const ProviderItem& row : provider.search(QStringLiteral("*.pdf"))) {
            if (paths.contains(row.path))
                found.fail(QStringLiteral("%1 found twice").arg(row.path));
            paths.insert(row.path);
        }
        found.ending = QStringLiteral("succeeded");
    } catch (const std::exception& error) {
        found.fail(QStringLiteral("the search failed: ") + QString::fromUtf8(error.what()));
        found.ending = QStringLiteral("failed");
    }
    int slowed = 0;
    for (const test::LoggedRequest& request : server.requests())
        slowed += request.number > before && request.status == 503 ? 1 : 0;
    found.figure = QStringLiteral("%1 requests, %2 answered 503").arg(server.request_count() - before).arg(slowed);
    if (paths != expected)
        found.fail(QStringLiteral("%1 of %2 hits found, %3 not among them")
                       .arg((paths & expected).size())
                       .arg(expected.size())
                       .arg((paths - expected).size()));
}

// A page of the same two objects that always says more follows, under the
// next of the tokens 1, 2, 3, ...
std::string endless_page(const std::string& query)
{
    const std::string field = "continuation-token=";
    const std::size_t at = query.find(field);
    const long token = at == std::string::npos ? 0 : std::stol(query.substr(at + field.size()));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>alpha</Name>"
           "<KeyCount>2</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>true</IsTruncated>"
           "<Contents><Key>docs/a.pdf</Key><Size>1</Size><LastModified>2026-01-01T00:00:00.000Z</LastModified>"
           "<ETag>\"0\"</ETag></Contents>"
           "<Contents><Key>docs/b.txt</Key><Size>1</Size><LastModified>2026-01-01T00:00:00.000Z</LastModified>"
           "<ETag>\"0\"</ETag></Contents>"
           "<NextContinuationToken>"
        + std::to_string(token + 1) + "</NextContinuationToken></ListBucketResult>";
}

void search_an_endless_listing(Findings& found)
{
    const test::CloudAccountServer account(test::S3Backend::own, {"alpha"});
    test::S3TestServer& server = *account.own();
    server.answer_with({.count = 100000000, .method = "GET", .query_param = "list-type"}, endless_page);
    std::atomic_bool cancel{false};
    std::atomic_bool ended{false};
    QString failure;
    bool succeeded = false;
    QElapsedTimer clock;
    clock.start();
    std::thread search([&] {
        try {
            CloudBucketsProvider provider(account.settings());
            provider.search(QStringLiteral("*.pdf"), OperationContext::watching(cancel));
            succeeded = true;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        ended = true;
    });
    while (!ended && clock.elapsed() < LISTING_LIMIT_MS)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const qint64 ran_ms = clock.elapsed();
    const bool bounded = ended.load();
    cancel = true;
    search.join();
    found.figure = QStringLiteral("%1 pages in %2 ms").arg(server.request_count()).arg(ran_ms);
    if (!bounded) {
        ++found.crashes;
        found.fail(QStringLiteral("the search still listed after %1 ms").arg(LISTING_LIMIT_MS));
        found.ending = QStringLiteral("cancelled at the limit");
    } else if (succeeded) {
        found.fail(QStringLiteral("an endless listing ended as a success"));
        found.ending = QStringLiteral("succeeded");
    } else {
        found.ending = QStringLiteral("failed: ") + failure;
    }
}

}  // namespace

std::vector<Case> cloud_search_cases(QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (const bool slow : {false, true}) {
        const int objects = slow ? 20000 : 1000;
        const quint32 seed = random.generate();
        cases.push_back({QStringLiteral("a built-in search of 3 buckets of %1 objects under 1 % 503 SlowDown").arg(objects),
                         [objects, seed](Findings& found) { search_under_slow_down(objects, seed, found); }, slow});
    }
    cases.push_back({QStringLiteral("a built-in search whose listing never ends"), search_an_endless_listing});
    return cases;
}

}  // namespace cvn::reliability
