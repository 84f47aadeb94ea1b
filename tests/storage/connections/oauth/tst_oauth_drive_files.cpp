// An OAuth drive's files as the window reaches them: a preview opened through
// the open worker, and a file and a folder copied out to the local disk
// through the named transfers, both through the program's own provider
// factory; the drive takes no copy into it.
#include "storage/connections/connection_store.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/oauth_drive.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "transfers/named_transfer.h"
#include "window/open/open_cloud_file_worker.h"

#include <QCryptographicHash>
#include <QDir>

using cvn::Location;
using cvn::TransferItem;
using cvn::TransferOperation;
using cvn::test::OAuthDrive;
using cvn::test::OAuthKind;
using cvn::test::TempTree;
Q_DECLARE_METATYPE(cvn::test::OAuthKind)

namespace {

constexpr qint64 MiB = 1024 * 1024;

void add_kinds()
{
    QTest::addColumn<OAuthKind>("kind");
    QTest::newRow("onedrive") << OAuthKind::onedrive;
    QTest::newRow("google") << OAuthKind::google;
    QTest::newRow("dropbox") << OAuthKind::dropbox;
}

// The drive's location and the window's factory of providers over its store.
struct Window {
    explicit Window(OAuthDrive& drive)
        : location(drive.store().location(*drive.store().entry(drive.id())))
        , providers(cvn::cloud::AccountSettings(), {},
                    cvn::ProviderFactory::builtin(cvn::cloud::AccountSettings(), &drive.store()), &drive.store())
        , local(QStringLiteral("manual:test"), QStringLiteral("Local"), QStringLiteral("local"), tree.path())
    {
    }

    TempTree tree;
    Location location;
    cvn::ProviderFactory providers;
    Location local;
};

TransferItem item(const QString& name, bool is_dir = false)
{
    TransferItem entry;
    entry.name = name;
    entry.is_dir = is_dir;
    return entry;
}

cvn::NamedTransferOptions roomy()
{
    cvn::NamedTransferOptions options;
    options.free_space = [](const QString&) { return qint64(1) << 50; };
    return options;
}

QByteArray sha256_of_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

}  // namespace

class TestOAuthDriveFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(cvn::test::remove_preview_copies()); }

    void a_drive_file_opens_as_a_preview_copy_data() { add_kinds(); }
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
        QObject::connect(
            &worker, &cvn::OpenCloudFileWorker::ended, &worker,
            [&](const cvn::JobEnd& end) {
                ok = end.succeeded();
                result = worker.result_text(end);
            },
            Qt::DirectConnection);

        worker.start();
        QVERIFY(worker.wait(60000));

        QVERIFY2(ok, qPrintable(result));
        QCOMPARE(result, cvn::test::preview_copy_path("Docs/report.pdf", "report.pdf", window.location.id()));
        QCOMPARE(sha256_of_file(result), drive.servers().sha256_of(kind, "Docs/report.pdf"));
        QCOMPARE(cvn::test::copy_folder_entries(result), QStringList{"report.pdf"});
    }

    void files_and_folders_copy_out_to_the_local_disk_data() { add_kinds(); }
    void files_and_folders_copy_out_to_the_local_disk()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_generated_file(kind, "Docs/a.bin", 2 * MiB);
        drive.servers().add_file(kind, "Docs/Sub/b.txt", "bee");
        drive.servers().add_file(kind, "Docs/Sub/Deeper/c.txt", "sea");
        Window window(drive);
        cvn::test::ScriptedProgress progress;

        cvn::transfer(window.providers, {window.location, "Docs"}, {window.local, {}},
                      {item("a.bin"), item("Sub", true)}, TransferOperation::copy, progress, roomy());

        QCOMPARE(sha256_of_file(window.tree.path("a.bin")), drive.servers().sha256_of(kind, "Docs/a.bin"));
        QCOMPARE(window.tree.read("Sub/b.txt"), QByteArray("bee"));
        QCOMPARE(window.tree.read("Sub/Deeper/c.txt"), QByteArray("sea"));
        QStringList left = QDir(window.tree.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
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
        try {
            cvn::transfer(window.providers, {window.local, {}}, {window.location, {}}, {item("up.txt")},
                          TransferOperation::copy, progress, roomy());
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, QString::fromLatin1("This cloud connection supports read-only browsing and downloads."));
        QVERIFY(!drive.servers().item(OAuthKind::onedrive, "up.txt"));
    }
};

CVN_TEST_MAIN(TestOAuthDriveFiles)
#include "tst_oauth_drive_files.moc"
