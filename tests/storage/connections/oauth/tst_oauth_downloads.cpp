// The OAuth drives' downloads on the OAuth test servers: large files whole
// per kind, Graph's pre-authorised address fetched without the token,
// Dropbox's argument header for any name, Drive's refusals, the idle limit,
// short and failed answers told apart by what they mean, the part file that
// replaces the target only when complete, and a disconnect that stops a
// download between its chunks.
#include "storage/connections/oauth/oauth_provider.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/oauth/private/streamed_download.h"
#include "support/fixtures/oauth_drive.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/provider_calls.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;
using cvn::OperationContext;
using cvn::test::connection_failure;
using cvn::test::ConnectionFailure;
using cvn::test::failure_of;
using cvn::test::file_sha256_hex;
using cvn::test::oauth_kind_rows;
using cvn::test::OAuthApi;
using cvn::test::OAuthDrive;
using cvn::test::OAuthKind;
using cvn::test::TempTree;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// The messages and statuses are turned into QString once, because QCOMPARE wants the same type on
// both sides and ConnectionFailure is compared by its text.
const QString INTERRUPTED = QString::fromLatin1(cvn::DOWNLOAD_INTERRUPTED);
const QString DENIED = QString::fromLatin1(cvn::DOWNLOAD_DENIED);
const QString SERVICE_FAILED = QString::fromLatin1(cvn::OAUTH_SERVICE_FAILED);
const QString OFFLINE = QString::fromLatin1(cvn::STATUS_OFFLINE);
const QString SIGN_IN = QString::fromLatin1(cvn::STATUS_SIGN_IN_REQUIRED);

// The drive's downloads with the idle limit lowered to one second.
OAuthDrive quick_idle_drive(OAuthKind kind)
{
    return OAuthDrive(kind, {}, [](cvn::ObjectClientOptions& options) { options.oauth.idle_timeout = 1s; });
}

}  // namespace

// Each test sets up its own drive, servers and temporary folder, so faults, request logs and
// refresh counts do not carry over between rows.
class TestOAuthDownloads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The shared rows fill the "kind" column, which the test of the same name reads back with
    // QFETCH.
    void a_large_file_arrives_whole_with_its_progress_data() { oauth_kind_rows(); }
    void a_large_file_arrives_whole_with_its_progress()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_generated_file(kind, "Big/twenty.bin", 20 * MiB);
        TempTree tree;
        qint64 last = 0;
        QSet<qint64> totals;
        OperationContext context;
        // QVERIFY returns only from this lambda, so a step backwards marks the test as failed
        // while the download itself runs on. Equal values in a row are allowed.
        context.progress = [&](qint64 done, qint64 total) {
            QVERIFY(done >= last);
            last = done;
            totals.insert(total);
        };

        QVERIFY(drive.provider()->download_file("Big/twenty.bin", tree.path("twenty.bin"), context));

        // Compared by hash, so the 20 MiB never have to be held in memory by the test.
        QCOMPARE(file_sha256_hex(tree.path("twenty.bin")), drive.servers().sha256_of(kind, "Big/twenty.bin"));
        QCOMPARE(last, 20 * MiB);
        // The size the item's metadata or listing gave, where the download asks for one anyway.
        QCOMPARE(totals, QSet<qint64>{kind == OAuthKind::dropbox ? -1 : 20 * MiB});
        // Hidden entries are listed too, so a leftover part file would show up even under a dotted
        // name.
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"twenty.bin"});
    }

    void a_file_version_is_its_size_data() { oauth_kind_rows(); }
    void a_file_version_is_its_size()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_file(kind, "Docs/v.txt", "twelve bytes");
        QCOMPARE(drive.provider()->file_version("Docs/v.txt").size, qint64(12));
        // A missing file is reported differently by kind: OneDrive gives the general service
        // failure, the others the same message that stands for an ambiguous name.
        QCOMPARE(failure_of([&] { drive.provider()->file_version("Docs/none.txt"); }),
                 kind == OAuthKind::onedrive ? QString::fromLatin1(cvn::OAUTH_SERVICE_FAILED)
                                             : QString::fromLatin1(cvn::AMBIGUOUS_DRIVE_FILE));
    }

    void graphs_download_address_gets_no_token()
    {
        OAuthDrive drive(OAuthKind::onedrive);
        drive.servers().add_file(OAuthKind::onedrive, "a.txt", "abc");
        TempTree tree;
        drive.provider()->download_file("a.txt", tree.path("a.txt"));

        QCOMPARE(tree.read("a.txt"), QByteArray("abc"));
        const auto log = drive.servers().requests();
        // The log covers all hosts, so the fetch is picked out by its host. The check for end()
        // must come before the iterator is used.
        const auto fetch = std::find_if(log.begin(), log.end(),
                                        [](const auto& r) { return r.host == cvn::test::GRAPH_DOWNLOAD_HOST; });
        QVERIFY(fetch != log.end());
        QVERIFY(!fetch->has_header("authorization"));
        // Requests to any other host must carry the header. This shows that the token is left out
        // for the download address alone, and that the log records the header when it is sent.
        QVERIFY(std::all_of(log.begin(), log.end(), [](const auto& r) {
            return r.host == cvn::test::GRAPH_DOWNLOAD_HOST || r.has_header("authorization");
        }));
    }

    void dropbox_takes_any_name_in_its_argument_header()
    {
        OAuthDrive drive(OAuthKind::dropbox);
        // Mixes non-ASCII letters with a line break followed by "X: y.txt". Copied raw into a
        // header, the break would end it and start a second header named X.
        const QString path = QString::fromUtf8("Ü/ファ\r\nX: y.txt");
        drive.servers().add_file(OAuthKind::dropbox, path, "whole");
        TempTree tree;

        drive.provider()->download_file(path, tree.path("out"));

        // The right content shows that the server read back the exact name from the escaped
        // header, not merely that the header was well formed.
        QCOMPARE(tree.read("out"), QByteArray("whole"));
        const auto log = drive.servers().requests();
        const auto fetch = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.path == "/2/files/download"; });
        QVERIFY(fetch != log.end());
        QVERIFY(!fetch->has_header("x"));
        const std::string argument = fetch->header("dropbox-api-arg");
        // Only printable ASCII may remain, 0x20 to 0x7e, so the line break and the non-ASCII
        // letters must all have been escaped.
        QVERIFY(std::all_of(argument.begin(), argument.end(), [](char c) { return c >= 0x20 && c < 0x7f; }));
    }

    void drive_refuses_native_documents_and_duplicate_files()
    {
        OAuthDrive drive(OAuthKind::google);
        drive.servers().add_native_document("Notes");
        drive.servers().add_file(OAuthKind::google, "Twice.txt", "1");
        // The second file has the same path as the first and does not replace it, which makes the
        // name ambiguous.
        drive.servers().add_file(OAuthKind::google, "Twice.txt", "2");
        TempTree tree;
        const auto provider = drive.provider();
        QCOMPARE(failure_of([&] { provider->download_file("Notes", tree.path("n")); }),
                 QString::fromLatin1(cvn::NATIVE_DRIVE_DOCUMENT));
        QCOMPARE(failure_of([&] { provider->download_file("Twice.txt", tree.path("t")); }),
                 QString::fromLatin1(cvn::AMBIGUOUS_DRIVE_FILE));
        // No match and several matches give the same message, as the path does not lead to exactly
        // one file in either case.
        QCOMPARE(failure_of([&] { provider->download_file("None.txt", tree.path("t")); }),
                 QString::fromLatin1(cvn::AMBIGUOUS_DRIVE_FILE));
        // The refusals must come before anything is created at the target.
        QVERIFY(QDir(tree.path()).isEmpty());
    }

    void a_slow_download_passes_and_a_stalled_one_fails_data() { oauth_kind_rows(); }
    void a_slow_download_passes_and_a_stalled_one_fails()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive = quick_idle_drive(kind);
        drive.servers().add_generated_file(kind, "slow.bin", 96 * 1024);
        TempTree tree;
        const auto provider = drive.provider();

        // About three seconds against an idle limit of one, never idle.
        drive.servers().pace({.kind = kind, .api = OAuthApi::download}, 32 * 1024);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(provider->download_file("slow.bin", tree.path("slow.bin")));
        // The lower bound proves that the pacing took effect. A quick transfer would pass as well
        // but say nothing about the idle limit.
        QVERIFY(clock.elapsed() >= 2500);
        QCOMPARE(file_sha256_hex(tree.path("slow.bin")), drive.servers().sha256_of(kind, "slow.bin"));

        // The pacing has to go first, so that the next download meets the stall alone.
        drive.servers().clear_faults();
        // The pause of 3.5 seconds outlasts the idle limit of one second, so the client has to
        // give up before the body would go on.
        drive.servers().stall_body({.kind = kind, .api = OAuthApi::download}, 1000, 3500ms);
        const ConnectionFailure stalled =
            connection_failure([&] { provider->download_file("slow.bin", tree.path("stalled.bin")); });
        QCOMPARE(stalled.message, INTERRUPTED);
        QCOMPARE(stalled.status, OFFLINE);
        // Only the first download's file is left: the stalled one leaves neither its target nor a
        // part file.
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"slow.bin"});
    }

    // The fault column holds either a status number or a word that the test maps to a server
    // fault. Refused access asks for a new sign-in, while failures of the service or the
    // connection leave the drive offline.
    void failed_answers_keep_the_older_file_and_say_what_they_mean_data()
    {
        QTest::addColumn<OAuthKind>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        for (const auto& [kind, name] : {std::pair{OAuthKind::onedrive, "onedrive"}, {OAuthKind::google, "google"},
                                         {OAuthKind::dropbox, "dropbox"}}) {
            QTest::addRow("%s 401", name) << kind << "401" << DENIED << SIGN_IN;
            QTest::addRow("%s 403", name) << kind << "403" << DENIED << SIGN_IN;
            QTest::addRow("%s 500", name) << kind << "500" << SERVICE_FAILED << OFFLINE;
            QTest::addRow("%s 503", name) << kind << "503" << SERVICE_FAILED << OFFLINE;
            // The redirect is not followed but counts as a failure of the service, although it
            // names a location.
            QTest::addRow("%s redirect", name) << kind << "302" << SERVICE_FAILED << OFFLINE;
            QTest::addRow("%s cut", name) << kind << "drop" << INTERRUPTED << OFFLINE;
            // Shares its message with the cut connection: a body shorter than promised is an
            // interrupted download, not a finished file.
            QTest::addRow("%s short body", name) << kind << "short" << INTERRUPTED << OFFLINE;
        }
    }
    void failed_answers_keep_the_older_file_and_say_what_they_mean()
    {
        QFETCH(OAuthKind, kind);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, status);
        OAuthDrive drive(kind);
        drive.servers().add_generated_file(kind, "f.bin", 3 * MiB);
        TempTree tree;
        // The target exists beforehand, so the test can tell whether a failed download touched it.
        const QString target = tree.make_file("f.bin", "older");
        // Every download answer of the run, a retry after a refresh included.
        const cvn::test::OAuthSelector downloads{.kind = kind, .api = OAuthApi::download, .count = 10};
        // The words have to be handled before the last branch, where toInt() would turn them into
        // 0. "302" has a branch of its own because it needs a Location header.
        if (fault == "drop")
            drive.servers().drop_connection(downloads);
        else if (fault == "short")
            drive.servers().short_body(downloads, 1 * MiB);
        else if (fault == "302")
            drive.servers().fail(downloads, 302, {}, {{"Location", "https://elsewhere.test/f.bin"}});
        else
            drive.servers().fail(downloads, fault.toInt(), "{}");
        // Read just before the download, so that the comparison at the end counts only refreshes
        // this run caused.
        const int refreshes = drive.servers().refreshes();

        const ConnectionFailure failure =
            connection_failure([&] { drive.provider()->download_file("f.bin", target); });

        QCOMPARE(failure.message, message);
        QCOMPARE(failure.status, status);
        // In the short body row 1 MiB of the 3 arrives before the failure, and the old content
        // must still be there. That holds only if the bytes go to another file first.
        QCOMPARE(tree.read("f.bin"), QByteArray("older"));
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.bin"});
        // Only a refused token is worth a refresh.
        if (status == OFFLINE)
            QCOMPARE(drive.servers().refreshes(), refreshes);
    }

    void an_expired_token_is_refreshed_before_the_bytes_data() { oauth_kind_rows(); }
    void an_expired_token_is_refreshed_before_the_bytes()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_file(kind, "a.txt", "after refresh");
        const auto provider = drive.provider();
        // Expired after the provider was made and before its first request, so the download itself
        // has to deal with the refused token.
        drive.servers().expire_access_tokens();
        TempTree tree;
        QVERIFY(provider->download_file("a.txt", tree.path("a.txt")));
        QCOMPARE(tree.read("a.txt"), QByteArray("after refresh"));
        // Exactly one refresh has to serve the whole download, including kinds that ask for an
        // item's metadata before its bytes.
        QCOMPARE(drive.servers().refreshes(), 1);
    }

    void a_disconnect_stops_the_download_between_chunks_data() { oauth_kind_rows(); }
    void a_disconnect_stops_the_download_between_chunks()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_generated_file(kind, "f.bin", 4 * MiB);
        TempTree tree;
        const auto provider = drive.provider();
        OperationContext context;
        bool disconnected = false;
        // Waits for done > 0 so that the disconnect falls in the middle of the transfer, and the
        // flag keeps later progress calls from disconnecting again. The 4 MiB file leaves further
        // chunks to come after the first.
        context.progress = [&](qint64 done, qint64) {
            if (done > 0 && !disconnected) {
                disconnected = true;
                drive.store().disconnect(drive.id());
            }
        };
        const ConnectionFailure failure =
            connection_failure([&] { provider->download_file("f.bin", tree.path("f.bin"), context); });
        // The failure must be told as a disconnect. Reporting it as an interrupted download would
        // show the drive as offline instead.
        QCOMPARE(failure.message, cvn::disconnected_message());
        QCOMPARE(failure.status, QString::fromLatin1(cvn::STATUS_DISCONNECTED));
        QVERIFY(QDir(tree.path()).isEmpty());
    }

    void a_cancel_ends_the_download_and_leaves_nothing()
    {
        OAuthDrive drive(OAuthKind::dropbox);
        drive.servers().add_generated_file(OAuthKind::dropbox, "f.bin", 4 * MiB);
        TempTree tree;
        std::atomic_bool cancel{false};
        // The context watches this flag, so cancel is declared first and outlives it.
        OperationContext context = OperationContext::watching(cancel);
        // Cancels from the first progress call on, whatever it reports, so the download has
        // already begun when the flag is seen.
        context.progress = [&](qint64, qint64) { cancel = true; };
        // A cancel has its own exception type and must not surface as a connection failure.
        QVERIFY_THROWS_EXCEPTION(cvn::OperationCancelled,
                                 drive.provider()->download_file("f.bin", tree.path("f.bin"), context));
        QVERIFY(QDir(tree.path()).isEmpty());
    }
};

CVN_TEST_MAIN(TestOAuthDownloads)
#include "tst_oauth_downloads.moc"
