// The read side of an S3-compatible connection on each vendor's style of
// server: folder rows, paths kept inside the connection, disconnects noticed
// mid-way and local failures told apart from the connection's.
#include "storage/connections/object_provider.h"

#include "cvn/platform/platform_texts.h"
#include "cvn/s3/s3_fixture.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/local_write_failure.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/provider_calls.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <thread>

using cvn::ConnectionError;
using cvn::ConnectionStore;
using cvn::ProviderItem;
using cvn::StorageProvider;
using cvn::test::failure_of;
using cvn::test::VendorServer;
using cvn::test::vendor_rows;

namespace {

// Both disconnect tests compare this whole sentence, so a change of wording in the product must be
// made here too. The arrow is an escape inside a narrow literal, which fromUtf8 reads correctly
// only when the compiler encodes such literals as UTF-8.
const QString DISCONNECTED =
    QString::fromUtf8("This cloud is disconnected. Use Settings \u2192 Reconnect cloud to connect again.");

// Flattens each row to its name and path, with the name in brackets for a folder, so that one
// QCOMPARE checks the names, paths, kinds and order of a whole listing. A folder "Sub" at the root
// becomes "[Sub] Sub", a file in it "c.txt Sub/c.txt".
QStringList rows_of(const QList<ProviderItem>& rows)
{
    QStringList shown;
    // The two-argument arg() fills both places in a single pass, so a name that itself contains
    // "%2" is not expanded again.
    for (const ProviderItem& row : rows)
        shown << (row.is_dir ? QStringLiteral("[%1] %2") : QStringLiteral("%1 %2")).arg(row.name, row.path);
    return shown;
}

// A file that can't be opened gives "missing" instead of no bytes, so a failed comparison tells an
// absent file from an empty one.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// A server, a store in its own folder and one saved connection to the server.
struct Connection {
    // Starts from the vendor's own settings and keys, lays the test's changes over them and saves
    // the result. Tests therefore name only what differs, and use the saved id for both provider()
    // and disconnect().
    explicit Connection(const QString& kind, const cvn::ConnectionFields& changes = {},
                        const cvn::ConnectionSecrets& extra_keys = {})
        : vendor(kind)
    {
        // Created in the body because it needs the path of `folder` and the client options of
        // `vendor`, both of which are ready by then.
        store = std::make_unique<ConnectionStore>(folder.filePath("preferences.json"), cvn::protect_secret,
                                                  vendor.client_options());
        cvn::ConnectionFields settings = vendor.settings();
        // Fields are set one at a time, so a change to "prefix" alone leaves the vendor's other
        // settings as they were.
        for (const auto& [name, value] : changes.fields())
            settings.set(name, value);
        cvn::ConnectionSecrets keys = vendor.keys();
        keys.insert(extra_keys);
        id = store->save(settings, keys).id;
    }

    std::unique_ptr<StorageProvider> provider() { return store->provider(id); }
    cvn::test::S3TestServer& server() { return vendor.server(); }

    // The declaration order matters: members are destroyed in reverse, so the store goes before
    // the server and before the folder that holds its preferences file.
    QTemporaryDir folder;
    VendorServer vendor;
    std::unique_ptr<ConnectionStore> store;
    QString id;
};

}  // namespace

// Qt Test runs each slot as a test and takes the rows of a slot from the one with the same name
// plus "_data". Q_OBJECT in a .cpp file also needs the .moc include at the end.
class TestObjectProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_prefixed_connection_lists_its_own_folder_data() { vendor_rows(); }

    void a_prefixed_connection_lists_its_own_folder()
    {
        QFETCH(QString, kind);
        // The slashes around the prefix are deliberate: the listing request checked below must ask
        // for "p1/p2/", without the leading slash.
        Connection connection(kind, {{"prefix", "/p1/p2/"}});
        auto& server = connection.server();
        // Only "Sub", "a.txt" and "b.TXT" may show up as rows. The keys with "..", "." or a
        // backslash can't be expressed as paths inside the connection, "p1/p2/" is the marker of
        // the root folder itself, and "p1/other.txt" lies outside the prefix.
        for (const char* key : {"p1/p2/b.TXT", "p1/p2/a.txt", "p1/p2/Sub/", "p1/p2/Sub/c.txt", "p1/p2/../x",
                                "p1/p2/./y", "p1/p2/back\\slash", "p1/p2/", "p1/other.txt"})
            server.put_object("photos", key, std::string("data of ") + key);
        const auto provider = connection.provider();

        QCOMPARE(rows_of(provider->list()), (QStringList{"[Sub] Sub", "a.txt a.txt", "b.TXT b.TXT"}));
        // Taken right after list(), so the last logged request is that listing. The slashes of the
        // prefix appear as %2F in the query.
        const cvn::test::LoggedRequest listing = server.requests().back();
        QVERIFY2(listing.query.find("prefix=p1%2Fp2%2F") != std::string::npos, listing.query.c_str());
        QCOMPARE(rows_of(provider->list("Sub")), QStringList{"c.txt Sub/c.txt"});
        QVERIFY(provider->exists("Sub"));
        QVERIFY(provider->exists("Sub/c.txt"));
        // Object keys are case-sensitive, so "sub" must not be answered by the folder "Sub".
        QVERIFY(!provider->exists("sub"));

        QTemporaryDir local;
        const QString target = local.filePath("a.txt");
        // Keeps the latest progress value, which must end at the full size: "data of " is 8 bytes
        // and "p1/p2/a.txt" is 11, which gives 19.
        qint64 reported = 0;
        cvn::OperationContext context;
        context.progress = [&](qint64 done, qint64) { reported = done; };
        QVERIFY(provider->download_file("a.txt", target, context));
        QCOMPARE(file_bytes(target), QByteArray("data of p1/p2/a.txt"));
        QCOMPARE(reported, qint64(19));
        QCOMPARE(failure_of([&] { provider->search("a"); }),
                 "Search this connection by browsing folders; recursive cloud search is not available.");
        const QString read_only = "This connection is read-only. Enable write access in Edit cloud.";
        // failure_of also hands back the connection's status through this pointer, so the test
        // sees both the message and the state a refusal leaves behind.
        QString status;
        QCOMPARE(failure_of([&] { provider->create_folder("new"); }, &status), read_only);
        QCOMPARE(status, QStringLiteral("Sign-in required"));
        // `target` was downloaded above, so the source file exists and the refusal can only come
        // from the missing write access.
        QCOMPARE(failure_of([&] { provider->upload_file(target, "up.txt"); }), read_only);
        QCOMPARE(failure_of([&] { provider->trash("a.txt"); }), read_only);
        QVERIFY(!server.object("photos", "p1/p2/up.txt"));
    }

    void a_file_version_is_the_head_of_its_object_data() { vendor_rows(); }

    void a_file_version_is_the_head_of_its_object()
    {
        QFETCH(QString, kind);
        Connection connection(kind, {{"prefix", "p1"}});
        // The text is 12 bytes long, which is the size expected below. The key carries the prefix
        // "p1", while the provider is asked for "docs/a.txt".
        const cvn::test::StoredObject stored = connection.server().put_object("photos", "p1/docs/a.txt", "twelve bytes");
        const auto provider = connection.provider();
        QVERIFY(provider->offers(cvn::ProviderOperation::file_version));

        const cvn::FileVersion version = provider->file_version("docs/a.txt");
        QCOMPARE(version.size, qint64(12));
        QCOMPARE(version.tag, QString::fromStdString(stored.etag));
        // A HEAD returns size and tag without the body, so asking for a version does not transfer
        // the file.
        QCOMPARE(connection.server().requests().back().method, std::string("HEAD"));

        // A missing file is told apart for a caller that tries again, in a fixed text.
        try {
            // This call has to throw: QFAIL is reached only if a version came back. The test
            // catches the error itself because it checks fault() as well as the text.
            provider->file_version("docs/gone.txt");
            QFAIL("a missing file has no version");
        } catch (const ConnectionError& error) {
            QCOMPARE(error.message(), "The bucket or folder was not found. Check its name, endpoint and region.");
            QCOMPARE(error.fault(), cvn::ServiceFault::not_found);
        }
        QCOMPARE(failure_of([&] { provider->file_version("a/../b"); }), "Path must stay inside this connection.");
    }

    // A caller can tie a download to the tag it saw earlier. When the object has been replaced
    // since, the download must fail with its own fault and leave no local file, rather than
    // deliver the newer content.
    void a_download_bound_to_a_replaced_version_is_told_apart()
    {
        Connection connection("r2");
        const cvn::test::StoredObject stored = connection.server().put_object("photos", "a.txt", "first");
        // Writing the same key again replaces the object, so the tag kept in `stored` no longer
        // matches what the server holds.
        connection.server().put_object("photos", "a.txt", "second");
        QTemporaryDir local;
        try {
            connection.provider()->download_file("a.txt", local.filePath("a.txt"), {},
                                                 {.expected_tag = QString::fromStdString(stored.etag)});
            QFAIL("the bound version is gone");
        } catch (const ConnectionError& error) {
            QCOMPARE(error.fault(), cvn::ServiceFault::precondition_failed);
        }
        QVERIFY(!QFile::exists(local.filePath("a.txt")));
    }

    void a_path_leaving_the_connection_sends_nothing()
    {
        Connection connection("b2");
        const auto provider = connection.provider();
        // Counted after the provider exists, so that only requests made by the refused calls could
        // change the number.
        const int before = connection.server().request_count();
        QTemporaryDir local;
        // One path climbs from the middle with "/", the other starts with ".." and uses a
        // backslash, so both separators have to be recognised.
        for (const QString& path : {QStringLiteral("a/../b"), QStringLiteral("..\\x")}) {
            QCOMPARE(failure_of([&] { provider->list(path); }), "Path must stay inside this connection.");
            QCOMPARE(failure_of([&] { provider->download_file(path, local.filePath("x")); }),
                     "Path must stay inside this connection.");
        }
        QCOMPARE(connection.server().request_count(), before);
    }

    void an_all_buckets_connection_lists_buckets_at_its_root()
    {
        Connection connection("b2", {{"all_buckets", "true"}, {"bucket", ""}});
        connection.server().create_bucket("archive-2", cvn::test::BucketMode::b2_like);
        connection.server().put_object("photos", "inside/a.jpg", "jpg");
        const auto provider = connection.provider();
        // At the root of such a connection each bucket is a folder row, and the first part of
        // every path is the bucket's name.
        QCOMPARE(rows_of(provider->list()), (QStringList{"[archive-2] archive-2", "[photos] photos"}));
        QVERIFY(provider->exists("photos"));
        QCOMPARE(rows_of(provider->list("photos")), QStringList{"[inside] photos/inside"});
        QTemporaryDir local;
        // "photos" names a bucket and no key within it, so there is nothing to download and the
        // message asks for a file.
        QCOMPARE(failure_of([&] { provider->download_file("photos", local.filePath("x")); }),
                 "Select a file inside a bucket to download.");
        QVERIFY(provider->download_file("photos/inside/a.jpg", local.filePath("a.jpg")));

        // From here the server answers a GET with 403. For a B2 connection listing its buckets,
        // that must become advice about the key's rights and the status "Sign-in required".
        connection.server().fail({.method = "GET"}, 403, "AccessDenied", "no listing");
        QString status;
        QCOMPARE(failure_of([&] { provider->list(); }, &status),
                 "Bucket listing was denied. Use a B2 key allowing bucket-name listing and read access to the "
                 "buckets you want to browse.");
        QCOMPARE(status, QStringLiteral("Sign-in required"));
    }

    void a_disconnect_stops_a_listing_at_its_next_page()
    {
        Connection connection("r2");
        auto& server = connection.server();
        // Five files at two per page make three pages (2, 2 and 1), so a listing has a second page
        // at which it can be stopped.
        server.set_page_size(2);
        for (int i = 0; i < 5; ++i)
            server.put_object("photos", "file" + std::to_string(i), "x");
        const auto provider = connection.provider();
        QCOMPARE(provider->list().size(), 5);
        // The disconnect runs on the server's side just before a second GET is answered, which
        // places it between two pages of one listing instead of before or after it.
        server.before({.nth = 2, .method = "GET"}, [&] { connection.store->disconnect(connection.id); });
        QString status;
        QCOMPARE(failure_of([&] { provider->list(); }, &status), DISCONNECTED);
        QCOMPARE(status, QStringLiteral("Disconnected"));
        // The same provider is asked again: a disconnect lasts and does not only break the listing
        // it interrupted.
        QCOMPARE(failure_of([&] { provider->list(); }), DISCONNECTED);
    }

    void a_disconnect_stops_a_download_and_leaves_nothing()
    {
        Connection connection("s3");
        const QByteArray data = cvn::test::pattern(256 * 1024);
        connection.server().put_object("photos", "big.bin", data.toStdString());
        // The body pauses for 1500 ms after its first 1024 bytes. The other thread disconnects
        // after 400 ms, so the disconnect lands while the download is waiting for data. Shortening
        // the pause below that delay would let the download finish first.
        connection.server().stall_body({.method = "GET"}, 1024, std::chrono::milliseconds(1500));
        const auto provider = connection.provider();
        QTemporaryDir local;
        std::thread disconnecting([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            connection.store->disconnect(connection.id);
        });
        const QString message = failure_of([&] { provider->download_file("big.bin", local.filePath("big.bin")); });
        // Joined before the first QCOMPARE, because a failing QCOMPARE returns from the function,
        // and destroying a std::thread that is still joinable ends the program.
        disconnecting.join();
        QCOMPARE(message, DISCONNECTED);
        // Hidden files are included, so a partly written file under a dotted temporary name would
        // be noticed too.
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void the_session_token_is_sent_only_when_set_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("with a token") << "temporary-token";
        QTest::newRow("without") << "";
    }

    void the_session_token_is_sent_only_when_set()
    {
        QFETCH(QString, token);
        Connection connection("s3", {}, {{"session_token", token}});
        connection.provider()->list();
        const cvn::test::LoggedRequest request = connection.server().requests().back();
        // The status is checked first, so the header is judged on a request that the server
        // accepted.
        QCOMPARE(request.status, 200);
        // Without a token the header must be absent altogether, not sent with a blank value.
        QCOMPARE(request.has_header("x-amz-security-token"), !token.isEmpty());
        QCOMPARE(QString::fromStdString(request.header("x-amz-security-token")), token);
    }

    // Several error numbers share one message: EACCES, EPERM and ETXTBSY mean the destination
    // can't be written, ENOSPC and EDQUOT that there is no room, ENOENT and ENOTDIR that the
    // folder is not there.
    void a_local_failure_keeps_the_connection_connected_data()
    {
        QTest::addColumn<int>("error_number");
        QTest::addColumn<QString>("message");
        const QString read_only = "The local destination drive is read-only. Choose a writable folder and try again.";
        const QString denied = QString::fromUtf8(cvn::platform::LOCAL_DESTINATION_NOT_WRITABLE);
        const QString full = "The local destination drive is full. Free some space or choose another folder and try again.";
        const QString missing = "The local destination folder is unavailable. Choose an existing writable folder and try again.";
        QTest::newRow("EROFS") << EROFS << read_only;
        QTest::newRow("EACCES") << EACCES << denied;
        QTest::newRow("EPERM") << EPERM << denied;
        QTest::newRow("ETXTBSY") << ETXTBSY << denied;
        QTest::newRow("ENOSPC") << ENOSPC << full;
        QTest::newRow("EDQUOT") << EDQUOT << full;
        QTest::newRow("ENOENT") << ENOENT << missing;
        QTest::newRow("ENOTDIR") << ENOTDIR << missing;
        QTest::newRow("EIO") << EIO << "";
    }

    void a_local_failure_keeps_the_connection_connected()
    {
        QFETCH(int, error_number);
        QFETCH(QString, message);
        // A result without a value turns into an empty QString here, so rows with and without a
        // message go through the same comparison.
        QCOMPARE(cvn::local_write_failure_message(error_number).value_or(QString()), message);
    }

    void a_download_into_a_missing_folder_names_the_destination()
    {
        Connection connection("b2");
        connection.server().put_object("photos", "a.txt", "a");
        QTemporaryDir local;
        QString status;
        // The folder "gone" is never created, so the failure is local. The status must stay
        // "Connected", since the server did nothing wrong.
        QCOMPARE(failure_of([&] { connection.provider()->download_file("a.txt", local.filePath("gone/a.txt")); },
                            &status),
                 "The local destination folder is unavailable. Choose an existing writable folder and try again.");
        QCOMPARE(status, QStringLiteral("Connected"));
    }

    void listed_times_keep_fractions_only_when_present_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole seconds") << QDateTime::fromString("2024-05-01T12:34:56.000Z", Qt::ISODateWithMs)
                                       << "2024-05-01 12:34:56+00:00";
        // A fraction is written with six digits, so 123 ms becomes ".123000". A time whose
        // milliseconds are zero has no fraction at all.
        QTest::newRow("milliseconds") << QDateTime::fromString("2024-05-01T12:34:56.123Z", Qt::ISODateWithMs)
                                      << "2024-05-01 12:34:56.123000+00:00";
        // A default-constructed QDateTime is invalid and is shown as a dash.
        QTest::newRow("none") << QDateTime() << "-";
    }

    void listed_times_keep_fractions_only_when_present()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(cvn::object_time_text(time), text);
    }

    void a_folder_past_one_page_lists_and_downloads_on_s3rver()
    {
        std::string failure;
        const auto s3rver = cvn::test::started_s3rver({"shelf"}, failure);
        QVERIFY2(s3rver, failure.c_str());
        const auto client = cvn::test::client_for(*s3rver);
        // S3 returns at most 1000 keys per listing page, so 1003 files force a second page.
        constexpr int COUNT = 1003;
        std::atomic_int next = 0;
        {
            // The jthreads join when this block ends, so every file is in the bucket before the
            // listing starts.
            std::vector<std::jthread> seeders;
            for (int t = 0; t < 8; ++t)
                seeders.emplace_back([&] {
                    // Each next++ claims an index that no other thread gets. A thread stops once
                    // its index reaches COUNT, so `next` ends beyond COUNT without a key being
                    // written for the excess.
                    for (int i = next++; i < COUNT; i = next++)
                        client->put_object({"shelf", "many/f" + std::to_string(i),
                                            std::make_shared<cvn::s3::BytesBody>("x")});
                });
        }
        // Large enough to arrive in many reads, with five odd bytes at the end so that the size is
        // not a round number of blocks.
        const QByteArray data = cvn::test::pattern(20 * 1024 * 1024 + 5);
        client->put_object({"shelf", "many/big.bin", std::make_shared<cvn::s3::BytesBody>(data.toStdString())});

        // Built directly from fields and keys, without a ConnectionStore, so the listing and
        // download run with no saved connection behind them.
        cvn::ObjectProvider provider({{"provider", "s3"}, {"endpoint", QString::fromStdString(s3rver->endpoint())},
                                      {"region", "us-east-1"}, {"bucket", "shelf"}, {"prefix", "many"}},
                                     {{"access_key", "S3RVER"}, {"secret_key", "S3RVER"}});
        const QList<ProviderItem> rows = provider.list();
        // The seeded files plus big.bin: 1003 + 1 = 1004 rows.
        QCOMPARE(rows.size(), COUNT + 1);
        QTemporaryDir local;
        QVERIFY(provider.download_file("big.bin", local.filePath("big.bin")));
        QCOMPARE(cvn::test::file_sha256(local.filePath("big.bin")), cvn::test::sha256(data));
        provider.close();
    }
};

CVN_TEST_MAIN(TestObjectProvider)
#include "tst_object_provider.moc"
