// A large cloud upload and download stopped mid-file through the operation
// context, on our own S3 test server: the request stops inside its part,
// nothing is left at the key (no open multipart upload either), and a
// download leaves no part file and an older target as it was.
#include "storage/builtin/cloud_buckets_provider.h"

#include "cvn/cloud/account_client.h"
#include "storage/operation_context.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr int PARTS = 4;
const QString BUCKET = QStringLiteral("bkt");
const QString KEY = QStringLiteral("big.bin");

QByteArray content_of(std::uint64_t size, char seed)
{
    QByteArray data(qsizetype(size), '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(seed + i * 31 % 251);
    return data;
}

// One provider call on a thread of its own, cancelled by the test once the
// server holds the second part's request and some bytes were reported.
class CancelledCall {
public:
    // The cancel comes through the context's callback, or through its flag alone.
    CancelledCall(cvn::test::S3TestServer& server, const cvn::test::RequestSelector& second_part, bool through_flag)
    {
        if (through_flag)
            context_.cancel_flag = &cancel_;
        else
            context_.cancelled = [this] { return cancel_.load(); };
        context_.progress = [this](qint64 done, qint64) {
            const std::lock_guard lock(mutex_);
            reported_ = done;
            changed_.notify_all();
        };
        server.before(second_part, [this] {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        });
    }

    ~CancelledCall()
    {
        release();
        if (thread_.joinable())
            thread_.join();
    }

    // Runs `call`, cancels it mid-file, and returns what it threw ("" for nothing).
    QString run(const std::function<void(const cvn::OperationContext&)>& call)
    {
        thread_ = std::thread([this, call] {
            try {
                call(context_);
            } catch (const cvn::OperationCancelled& cancelled) {
                failure_ = QStringLiteral("OperationCancelled: ") + cancelled.message();
            } catch (const std::exception& other) {
                failure_ = QString::fromUtf8(other.what());
            }
        });
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_ && reported_ > 0; }))
                return QStringLiteral("the second part never arrived");
        }
        cancel_ = true;
        thread_.join();
        release();
        return failure_;
    }

    qint64 reported() const
    {
        const std::lock_guard lock(mutex_);
        return reported_;
    }

private:
    void release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    cvn::OperationContext context_;
    std::atomic_bool cancel_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    qint64 reported_ = 0;
    std::thread thread_;
    QString failure_;
};

struct Account {
    CloudAccountServer server{S3Backend::own, {"bkt"}, {.min_part_size = std::size_t(MiB)}};
    cvn::CloudBucketsProvider provider{server.settings(), limits()};

    // 1 MiB parts, one at a time, so the parts go in order.
    static cvn::cloud::TransferLimits limits()
    {
        auto limits = cvn::cloud::TransferLimits::built_in_account();
        limits.multipart_threshold = limits.part_size = MiB;
        limits.concurrency = 1;
        return limits;
    }

    int requests(const std::string& method, const std::string& query_param = {}) const
    {
        int count = 0;
        for (const auto& request : server.own()->requests())
            count += request.method == method && (query_param.empty() || request.has_query_param(query_param));
        return count;
    }
};

}  // namespace

class TestCloudCancel : public QObject {
    Q_OBJECT

    static void cancel_ways()
    {
        QTest::addColumn<bool>("through_flag");
        QTest::newRow("callback") << false;
        QTest::newRow("flag") << true;
    }

private Q_SLOTS:
    void a_cancelled_upload_leaves_nothing_at_the_key_data() { cancel_ways(); }
    void a_cancelled_upload_leaves_nothing_at_the_key()
    {
        QFETCH(bool, through_flag);
        Account account;
        cvn::test::TempTree local;
        const QString source = local.make_file("big.bin", content_of(PARTS * MiB, 'u'));
        CancelledCall call(*account.server.own(), {.nth = 2, .method = "PUT", .query_param = "partNumber"},
                           through_flag);

        const QString failure = call.run([&](const cvn::OperationContext& context) {
            account.provider.upload_file(source, BUCKET + u'/' + KEY, {}, {}, true, context);
        });

        QCOMPARE(failure, QStringLiteral("OperationCancelled: Cancelled"));
        QVERIFY2(call.reported() < qint64(PARTS * MiB), "the whole file was sent");
        QCOMPARE(account.requests("PUT", "partNumber"), 2);
        QVERIFY(!account.server.head(BUCKET, KEY));
        QVERIFY(account.server.own()->unfinished_uploads().empty());
        QCOMPARE(account.requests("DELETE", "uploadId"), 1);
    }

    void a_cancelled_download_keeps_the_older_target_data() { cancel_ways(); }
    void a_cancelled_download_keeps_the_older_target()
    {
        QFETCH(bool, through_flag);
        Account account;
        account.server.put(BUCKET, KEY, content_of(PARTS * MiB, 'd'));
        cvn::test::TempTree local;
        const QByteArray older("the copy from last week");
        const QString target = local.make_file("big.bin", older);
        CancelledCall call(*account.server.own(), {.nth = 2, .method = "GET"}, through_flag);

        const QString failure = call.run([&](const cvn::OperationContext& context) {
            account.provider.download_file(BUCKET + u'/' + KEY, target, context);
        });

        QCOMPARE(failure, QStringLiteral("OperationCancelled: Cancelled"));
        QVERIFY2(call.reported() < qint64(PARTS * MiB), "the whole object arrived");
        QCOMPARE(account.requests("GET"), 2);
        QCOMPARE(local.read("big.bin"), older);
        QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList{"big.bin"});
    }
};

CVN_TEST_MAIN(TestCloudCancel)
#include "tst_cloud_cancel.moc"
