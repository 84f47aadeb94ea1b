// A large cloud upload and download stopped mid-file through the operation
// context, on our own S3 test server: the request stops inside its part,
// nothing is left at the key (no open multipart upload either), and a
// download leaves no part file and an older target as it was. A trash,
// delete or move of a folder stops while the server holds one of its
// requests, and keeps every source object.
#include "storage/builtin/cloud_buckets_provider.h"

#include "cvn/cloud/account_client.h"
#include "storage/operation_context.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/held_requests.h"
#include "support/s3/s3_test_server.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using cvn::test::CloudAccountServer;
using cvn::test::HeldRequests;
using cvn::test::RequestSelector;
using cvn::test::S3Backend;

namespace {

// Both harnesses run a provider call on a second thread, wait until the test server holds a chosen
// request, then raise an atomic flag that the call sees through its operation context.
// CancelledCall serves the upload and the download and also waits for reported bytes;
// cancel_while_held serves the folder operations and times how long the call takes to end. The
// held request stays unanswered while the cancelled call is expected to end, so a call that waits
// for the server can't pass. Each test builds its own Account, then checks the thrown text and
// what the server or the local folder is left with.
constexpr std::uint64_t MiB = 1024 * 1024;
// At 1 MiB a part the file is 4 MiB, so a stop inside part two leaves two parts that must not be
// requested.
constexpr int PARTS = 4;
const QString BUCKET = QStringLiteral("bkt");
const QString OTHER_BUCKET = QStringLiteral("other");
const QString KEY = QStringLiteral("big.bin");
// More objects than the copy pool runs at once, so some wait to start.
constexpr int FOLDER_FILES = 12;

// The pattern repeats every 251 bytes, which doesn't divide 1 MiB, so parts differ from each
// other: part two starts at offset 1048576, where the added value is 101 instead of 0.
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
        // The amount is stored, not added, so `done` is taken as a running total; the total size
        // is ignored.
        context_.progress = [this](qint64 done, qint64) {
            const std::lock_guard lock(mutex_);
            reported_ = done;
            changed_.notify_all();
        };
        // Blocks whichever server thread runs it until release(), so the request stays unanswered.
        // The wait gives up the mutex, which lets progress reports and run() go on meanwhile.
        server.before(second_part, [this] {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        });
    }

    // The release must come before the join: after a timeout in run() the call may still be
    // waiting for the held request. The call also uses the test's locals by reference, so declare
    // this object after them; it is then destroyed, and its thread joined, first.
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
                // The prefix tells a real OperationCancelled from another exception that carries
                // the same message.
                failure_ = QStringLiteral("OperationCancelled: ") + cancelled.message();
            } catch (const std::exception& other) {
                failure_ = QString::fromUtf8(other.what());
            }
        });
        {
            std::unique_lock lock(mutex_);
            // Both conditions matter: the hold places the cancel inside the second part, and the
            // reported bytes prove that the transfer had begun.
            if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_ && reported_ > 0; }))
                return QStringLiteral("the second part never arrived");
        }
        cancel_ = true;
        // Joined before the release on purpose: the call has to end while its request is still
        // held. One that waited for the answer would hang here.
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
    // Shared by run() and the held server handler, which wait for different conditions, hence
    // notify_all: a single wake-up could reach the wrong waiter.
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    qint64 reported_ = 0;
    std::thread thread_;
    // Written by the call's thread and read only after the join, so it needs no lock.
    QString failure_;
};

struct Account {
    // Must stay declared before the provider, whose initializer reads the server's settings. The
    // lowered minimum part size matches the 1 MiB parts set in limits().
    CloudAccountServer server{S3Backend::own, {"bkt", "other"}, {.min_part_size = std::size_t(MiB)}};
    cvn::CloudBucketsProvider provider{server.settings(), limits()};

    // 1 MiB parts, one at a time, so the parts go in order.
    static cvn::cloud::TransferLimits limits()
    {
        auto limits = cvn::cloud::TransferLimits::built_in_account();
        limits.multipart_threshold = limits.part_size = MiB;
        // With one part in flight, the second matching request is part two, and the tests can
        // expect exactly two part requests. More at once would make that count depend on timing.
        limits.concurrency = 1;
        return limits;
    }

    int requests(const std::string& method, const std::string& query_param = {}) const
    {
        int count = 0;
        // An empty query_param counts every request of the method.
        for (const auto& request : server.own()->requests())
            count += request.method == method && (query_param.empty() || request.has_query_param(query_param));
        return count;
    }

    // "docs/" with its marker and FOLDER_FILES files, each its own content.
    std::map<QString, QByteArray> put_folder() const
    {
        std::map<QString, QByteArray> objects{{QStringLiteral("docs/"), {}}};
        // Numbers are padded to two digits, so i = 7 gives "docs/f07.txt" holding "file 7". With
        // the marker the map has 13 entries.
        for (int i = 0; i < FOLDER_FILES; ++i)
            objects[QStringLiteral("docs/f%1.txt").arg(i, 2, 10, QChar(u'0'))] = QByteArray("file ") + QByteArray::number(i);
        for (const auto& [key, data] : objects)
            server.put(BUCKET, key, data);
        return objects;
    }
};

// What a call threw ("" for nothing) and how long it took to end after the cancel.
struct StalledOutcome {
    QString failure;
    std::chrono::milliseconds after_cancel{0};
};

// Runs `call` while `held` stalls its requests and cancels it once the first
// is held. A call that does not end within 5 s is let go (its held requests
// fail) and reported as such.

StalledOutcome cancel_while_held(cvn::test::S3TestServer& server, const RequestSelector& held, bool through_flag,
                                 const std::function<void(const cvn::OperationContext&)>& call)
{
    std::atomic_bool cancel{false};
    cvn::OperationContext context;
    if (through_flag)
        context.cancel_flag = &cancel;
    else
        context.cancelled = [&cancel] { return cancel.load(); };
    // Set up before the call starts, so that its first matching request can't slip past.
    HeldRequests holds(server, held);
    std::future<QString> ended = std::async(std::launch::async, [&] {
        try {
            call(context);
        } catch (const cvn::OperationCancelled& cancelled) {
            return QStringLiteral("OperationCancelled: ") + cancelled.message();
        } catch (const std::exception& other) {
            return QString::fromUtf8(other.what());
        }
        return QString();
    });
    if (!holds.wait_for(1)) {
        // Let go before get(), which would otherwise block if a request were held just after the
        // wait gave up.
        holds.release();
        return {QStringLiteral("no request was held; the call gave: ") + ended.get(), {}};
    }
    const auto cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
    // The limit keeps a stuck call from hanging the test; the outcome is taken before the held
    // requests are dropped, so their failure can't pass for a prompt stop.
    const bool stopped = ended.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const auto after_cancel =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled_at);
    // What was held never reaches the store, as with a server that stalled for good.
    holds.drop();
    const QString failure = ended.get();
    return {stopped ? failure : QStringLiteral("still waiting on the server 5 s after the cancel"), after_cancel};
}

}  // namespace

// Lets the selector travel through QVariant as a test data column; Qt needs this outside any
// namespace.
Q_DECLARE_METATYPE(cvn::test::RequestSelector)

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
        // The held request counts too, so two means parts three and four were never sent and part
        // two was not retried.
        QCOMPARE(account.requests("PUT", "partNumber"), 2);
        QVERIFY(!account.server.head(BUCKET, KEY));
        QVERIFY(account.server.own()->unfinished_uploads().empty());
        // A DELETE with uploadId is S3's abort of a multipart upload; it must be sent once, even
        // though the cancel has already been raised.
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
        // The first part and the held one; a third GET would mean the download went on after the
        // cancel.
        QCOMPARE(account.requests("GET"), 2);
        QCOMPARE(local.read("big.bin"), older);
        QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList{"big.bin"});
    }

    void a_stalled_folder_write_stops_and_keeps_its_sources_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<RequestSelector>("held");
        QTest::addColumn<bool>("through_flag");
        QTest::addColumn<QString>("copies_to");  // "bucket/folder" whose copies are all complete, or ""
        // Starting at the second PUT lets one through, so the cancel meets a folder that is only
        // partly copied.
        const RequestSelector copies{.nth = 2, .count = 1000, .method = "PUT"};
        const RequestSelector listing{.count = 1000, .method = "GET", .query_param = "list-type"};
        // Holds the bulk delete itself. It is dropped later without reaching the store, so the
        // sources must all survive.
        const RequestSelector deletes{.count = 1000, .method = "POST", .query_param = "delete"};
        QTest::newRow("trash, copies held, callback") << "trash" << copies << false << "";
        QTest::newRow("trash, copies held, flag") << "trash" << copies << true << "";
        QTest::newRow("trash, listing held") << "trash" << listing << false << "";
        QTest::newRow("trash, delete held") << "trash" << deletes << true << "";
        QTest::newRow("delete, listing held") << "delete" << listing << false << "";
        QTest::newRow("delete, delete held") << "delete" << deletes << true << "";
        QTest::newRow("move, copies held") << "move" << copies << false << "";
        // The delete is sent only after the copies are done, so a cancel here leaves a full folder
        // at both places.
        QTest::newRow("move, delete held") << "move" << deletes << false << "bkt/moved";
        QTest::newRow("move across buckets, copies held") << "move across" << copies << true << "";
        QTest::newRow("move across buckets, delete held") << "move across" << deletes << false << "other/moved";
    }
    void a_stalled_folder_write_stops_and_keeps_its_sources()
    {
        QFETCH(QString, operation);
        QFETCH(RequestSelector, held);
        QFETCH(bool, through_flag);
        QFETCH(QString, copies_to);
        Account account;
        const std::map<QString, QByteArray> objects = account.put_folder();

        const QString source = BUCKET + QStringLiteral("/docs");
        // Only the two moves use this: "move" goes to "bkt/moved", "move across" to "other/moved".
        const QString destination = (operation == u"move" ? BUCKET : OTHER_BUCKET) + QStringLiteral("/moved");
        const StalledOutcome outcome = cancel_while_held(
            *account.server.own(), held, through_flag, [&](const cvn::OperationContext& context) {
                if (operation == u"trash")
                    account.provider.trash(source, context);
                else if (operation == u"delete")
                    account.provider.delete_item(source, context);
                else
                    account.provider.move(source, destination, false, context);
            });

        QCOMPARE(outcome.failure, QStringLiteral("OperationCancelled: Cancelled"));
        // Tighter than the 5 s in cancel_while_held: a call that ends after 3 s gives the right
        // failure text but still fails here.
        QVERIFY2(outcome.after_cancel < std::chrono::seconds(2),
                 qPrintable(QStringLiteral("%1 ms after the cancel").arg(outcome.after_cancel.count())));
        // Contents are compared as well as presence, so a source that was emptied or overwritten
        // is caught too.
        for (const auto& [key, data] : objects) {
            QVERIFY2(account.server.head(BUCKET, key), qPrintable(key + QStringLiteral(" is gone")));
            QCOMPARE(account.server.get(BUCKET, key), data);
        }
        if (!copies_to.isEmpty()) {
            const QString bucket = copies_to.section(u'/', 0, 0);
            const QString folder = copies_to.section(u'/', 1);
            // Cutting the four letters of "docs" keeps the slash: "docs/f03.txt" is looked up as
            // "moved/f03.txt", and the marker "docs/" as "moved/".
            for (const auto& [key, data] : objects)
                QCOMPARE(account.server.get(bucket, folder + key.mid(int(qstrlen("docs")))), data);
        }
    }
};

CVN_TEST_MAIN(TestCloudCancel)
#include "tst_cloud_cancel.moc"
