// A save killed part-way: the object is as it was, the edited copy intact,
// and the snapshot folder it left beside the copy is in the in-flight
// journal, so the next start removes it.
#include "window/save_back/save_back_worker.h"

#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/platform/in_flight_journal.h"
#include "storage/connections/object_writes.h"
#include "support/fixtures/child_process.h"
#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>

using cvn::test::write_in_place;

// Runs a real save in a child process against a local test server and kills it when a chosen PUT
// request arrives. The parent then checks the object, the edited copy and the journal, runs the
// cleanup in the place of the next start, and checks them again. The kill has to be a SIGKILL to
// another process, because the worker must get no chance to tidy up after itself.
class TestSaveBackWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_killed_save_leaves_nothing_after_the_next_start_data()
    {
        QTest::addColumn<bool>("at_the_put");
        QTest::newRow("during the history copy") << false;
        QTest::newRow("during the put") << true;
    }

    void a_killed_save_leaves_nothing_after_the_next_start()
    {
        QFETCH(bool, at_the_put);
        cvn::test::WritableConnection connection("r2");
        auto& server = connection.server();
        server.put_object("photos", "notes.txt", "first draft\n");
        const std::string original_etag = server.object("photos", "notes.txt")->etag;
        QTemporaryDir copies;
        const QString local = copies.filePath("notes.txt");
        QVERIFY(write_in_place(local, "second draft\n"));
        cvn::ConnectionStore* store = connection.store.get();
        const QString id = connection.id;
        // The factory holds the store pointer and id by value; the fingerprint is taken through it
        // before the save, while the object still has its first text.
        const cvn::ConnectionProviderMaker factory = [store, id] { return store->provider(id); };
        const cvn::EditFingerprint fingerprint =
            dynamic_cast<cvn::ObjectWrites&>(*factory()).edit_fingerprint("notes.txt", {});
        // The journal must start out empty, or the single entry expected after the kill could
        // belong to something else.
        QCOMPARE(cvn::platform::orphaned_in_flight(10).size(), 0);
        std::atomic<pid_t> child{0};
        // Without a key the selector also matches a PUT to another key, so the first row stops the
        // save earlier than the second, which waits for the write to notes.txt itself.
        const cvn::test::RequestSelector killed_at =
            at_the_put ? cvn::test::RequestSelector{.method = "PUT", .key = "notes.txt"}
                       : cvn::test::RequestSelector{.method = "PUT"};
        // The pid is read when the request arrives, not when the hook is set, since the child does
        // not exist yet.
        server.before(killed_at, [&child] { ::kill(child.load(), SIGKILL); });
        // The held-back request gives the signal time to end the child before an answer could let
        // the save go on.
        server.delay(killed_at, std::chrono::milliseconds(2000));

        QVERIFY(cvn::test::killed_while(child, [&] {
            cvn::SaveBackWorker worker({local, "notes.txt", factory, fingerprint, QString(64, u'0'),
                                        [](const QString&) { return qint64(1) << 40; }});
            worker.start();
            // Keeps the child inside this function while the save runs; otherwise it would leave
            // before the request that kills it.
            worker.wait();
        }));

        QCOMPARE(server.object("photos", "notes.txt")->etag, original_etag);
        QCOMPARE(cvn::test::file_bytes(local), QByteArray("second draft\n"));
        const QStringList left = QDir(copies.path()).entryList({"cvn-save-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        QCOMPARE(cvn::platform::orphaned_in_flight(10).size(), 1);

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers({}, cancelled);

        QCOMPARE(cleanup.removed, 1);
        QCOMPARE(cleanup.failed, 0);
        // The whole folder is listed, hidden entries included, so a leftover under some other name
        // would show as well.
        QCOMPARE(QDir(copies.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"notes.txt"});
        QCOMPARE(cvn::test::file_bytes(local), QByteArray("second draft\n"));
        QCOMPARE(cvn::platform::orphaned_in_flight(10).size(), 0);
    }
};

CVN_TEST_MAIN(TestSaveBackWorker)
#include "tst_save_back_worker.moc"
