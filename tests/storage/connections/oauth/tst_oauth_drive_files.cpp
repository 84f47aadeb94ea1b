// An OAuth drive's files as the window reaches them: a preview opened through
// the open worker, and a file and a folder copied out to the local disk
// through the named transfers, both through the program's own provider
// factory; the drive takes no copy into it.
#include "storage/connections/connection_store.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/oauth_drive.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "transfers/named_transfer.h"
#include "window/open/open_cloud_file_worker.h"

#include <QDir>

using cvn::Location;
using cvn::TransferOperation;
using cvn::test::file_sha256_hex;
using cvn::test::oauth_kind_rows;
using cvn::test::OAuthDrive;
using cvn::test::OAuthKind;
using cvn::test::roomy_transfer_options;
using cvn::test::TempTree;
using cvn::test::transfer_item;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The drive's location and the window's factory of providers over its store.
struct Window {
    // The store must hold an entry for the drive, as the result of the lookup is dereferenced
    // unchecked. The providers keep working on the drive's store through a pointer, so the drive
    // has to outlive the window; the tests declare it first.
    explicit Window(OAuthDrive& drive)
        : location(drive.store().location(*drive.store().entry(drive.id())))
        , providers(cvn::cloud::AccountSettings(), {},
                    cvn::ProviderFactory::builtin(cvn::cloud::AccountSettings(), &drive.store()), &drive.store())
        , local(QStringLiteral("manual:test"), QStringLiteral("Local"), QStringLiteral("local"), tree.path())
    {
    }

    // Declared before local, whose initialiser takes the path of this folder.
    TempTree tree;
    Location location;
    cvn::ProviderFactory providers;
    Location local;
};

}  // namespace

class TestOAuthDriveFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row, so that a preview copy left by an earlier one cannot pass for the
    // copy under test.
    void init() { QVERIFY(cvn::test::remove_preview_copies()); }

    void a_drive_file_opens_as_a_preview_copy_data() { oauth_kind_rows(); }
    void a_drive_file_opens_as_a_preview_copy()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_generated_file(kind, "Docs/report.pdf", 3 * MiB);
        Window window(drive);
        cvn::OpenCloudFileWorker worker("Docs/report.pdf", "report.pdf", window.location, window.providers,
                                        [](const QString&) { return qint64(1) << 50; });
        QString result;
        bool ok = false;
        // The direct connection runs the handler in the thread that emits the signal. The test
        // thread blocks in wait() and runs no event loop, so a queued call would not arrive before
        // the checks.
        QObject::connect(
            &worker, &cvn::OpenCloudFileWorker::ended, &worker,
            [&](const cvn::JobEnd& end) {
                ok = end.succeeded();
                result = worker.result_text(end);
            },
            Qt::DirectConnection);

        worker.start();
        // Returns false if the worker is still running after 60 seconds. Only once it has ended
        // may ok and result be read here.
        QVERIFY(worker.wait(60000));

        // On failure the result text is the reason, so it serves as the message; on success the
        // same text is the path of the copy.
        QVERIFY2(ok, qPrintable(result));
        QCOMPARE(result, cvn::test::preview_copy_path("Docs/report.pdf", "report.pdf", window.location.id()));
        QCOMPARE(file_sha256_hex(result), drive.servers().sha256_of(kind, "Docs/report.pdf"));
        QCOMPARE(cvn::test::copy_folder_entries(result), QStringList{"report.pdf"});
    }

    void files_and_folders_copy_out_to_the_local_disk_data() { oauth_kind_rows(); }
    void files_and_folders_copy_out_to_the_local_disk()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_generated_file(kind, "Docs/a.bin", 2 * MiB);
        drive.servers().add_file(kind, "Docs/Sub/b.txt", "bee");
        drive.servers().add_file(kind, "Docs/Sub/Deeper/c.txt", "sea");
        Window window(drive);
        cvn::test::ScriptedProgress progress;

        // The items are named relative to "Docs", and the empty target path stands for the root of
        // the temporary folder. The folder item is marked with true.
        cvn::transfer(window.providers, {window.location, "Docs"}, {window.local, {}},
                      {transfer_item("a.bin"), transfer_item("Sub", true)}, TransferOperation::copy, progress,
                      roomy_transfer_options());

        QCOMPARE(file_sha256_hex(window.tree.path("a.bin")), drive.servers().sha256_of(kind, "Docs/a.bin"));
        QCOMPARE(window.tree.read("Sub/b.txt"), QByteArray("bee"));
        QCOMPARE(window.tree.read("Sub/Deeper/c.txt"), QByteArray("sea"));
        // Lists the top level with hidden entries, so a stray "Docs" folder or a leftover part
        // file would show up.
        QStringList left = QDir(window.tree.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Sorts by character code, which puts the capital "Sub" before "a.bin", whatever order the
        // folder listing used.
        left.sort();
        QCOMPARE(left, (QStringList{"Sub", "a.bin"}));
    }

    void nothing_is_copied_into_a_drive()
    {
        OAuthDrive drive(OAuthKind::onedrive);
        Window window(drive);
        window.tree.make_file("up.txt", "up");
        cvn::test::ScriptedProgress progress;
        QString failure;
        // The message is caught because its wording is what is checked. If nothing is thrown,
        // failure stays empty and the comparison fails.
        try {
            cvn::transfer(window.providers, {window.local, {}}, {window.location, {}}, {transfer_item("up.txt")},
                          TransferOperation::copy, progress, roomy_transfer_options());
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, QString::fromLatin1("This cloud connection supports read-only browsing and downloads."));
        // Asks the server itself, as the refusal must come before anything is created on the
        // drive.
        QVERIFY(!drive.servers().item(OAuthKind::onedrive, "up.txt"));
    }
};

CVN_TEST_MAIN(TestOAuthDriveFiles)
#include "tst_oauth_drive_files.moc"
