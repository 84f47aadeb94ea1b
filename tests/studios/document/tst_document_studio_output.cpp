// Shiftly's runs end to end on a test window: a local PDF whose pages follow
// the list (real LibreOffice for the Word page), and cloud outputs uploaded
// from a private staged copy that a failed upload keeps and names.
#include "studios/document/document_studio.h"

#include "cvn/platform/private_temp_folder.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/studio_instruction_box.h"
#include "studios/document/document_upload_worker.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using cvn::PaneId;
using cvn::studios::DocumentStudio;
using cvn::studios::DocumentUploadWorker;
using cvn::test::CloudAccountServer;
using cvn::test::PromptRecord;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::test::TestWindow;

namespace {

// The pane path "alpha/out" and the expected status "Cloud:/alpha/out/report.pdf" spell this name
// out, so a change here has to be made in those literals too.
const QString BUCKET = QStringLiteral("alpha");
// The warning of a failed upload is the error, then this note, then the staged path. Reading the
// note from the worker keeps the expected text in step with its wording.
const QString RETAINED = QString::fromLatin1(DocumentUploadWorker::KEPT_NOTE);

// Column 0 of each row in table order, icon included, so callers look for "📄 report.pdf" and not
// the bare file name. Each row needs an item in that column, since the item is dereferenced
// unchecked.
QStringList pane_names(const TestWindow& window, PaneId pane)
{
    QStringList names;
    const cvn::ui::DraggableTableWidget* table = window->table(pane);
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

// The staging folders of cloud outputs still on disk.
QStringList staging_folders()
{
    return QDir(cvn::platform::private_temp_folder() + QStringLiteral("/Document Output"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Deletes the parent folder that staging_folders() lists, with everything below it, including a
// PDF that a failed upload has kept.
void remove_staging_folders()
{
    QDir(cvn::platform::private_temp_folder() + QStringLiteral("/Document Output")).removeRecursively();
}

// A cloud run has a conversion worker and then an upload worker, so both have to be gone before
// the run counts as ended. Returns false when that takes longer than two minutes. It is also true
// before any run has begun, so callers first make sure that one started.
bool run_ended(DocumentStudio& panel)
{
    return QTest::qWaitFor([&] { return !panel.worker() && !panel.save_worker(); }, 120'000);
}

// A Shiftly whose left pane shows "alpha/out" of the built-in cloud on `server`.
struct CloudRun {
    // The window's settings are read from the server, which works because the server is declared,
    // and so built, before the window. Setup failures end the program with qFatal: a QVERIFY here
    // would only leave the constructor early and let the test go on with a half-built run.
    explicit CloudRun(S3Backend backend)
        : server(backend, {BUCKET.toStdString()}), window(with_account(server))
    {
        // S3 has no folders of its own, only keys with prefixes, so this object is what makes
        // "out" a folder the pane can open.
        server.put(BUCKET, "out/seen.txt", "x");
        if (!window.settle())
            qFatal("the start listings did not end");
        window->switch_location(PaneId::Left, QStringLiteral("cloud"));
        if (!cvn::test::open_folder(window, PaneId::Left, QStringLiteral("alpha/out")))
            qFatal("the cloud folder did not list");
        panel = std::make_unique<DocumentStudio>(&*window, &*window, QStringList{tree.make_file("a.txt", "alpha words")},
                                                 true);
        // Takes the output folder from the left pane, which therefore has to be on "alpha/out"
        // before this click.
        panel->btn_use_left->click();
        panel->filename->setText(QStringLiteral("report"));
    }

    // Static because it runs in the constructor's initialiser list, before the window exists; it
    // needs only the finished server.
    static cvn::test::WindowSetup with_account(const CloudAccountServer& server)
    {
        cvn::test::WindowSetup setup;
        setup.account = server.settings();
        return setup;
    }

    // Converts and waits for the upload to start; its staged PDF's bytes.
    QByteArray start()
    {
        // The bytes have to be read while the upload is under way, because a successful upload
        // removes its staging folder. An empty result means that no upload began within 60 seconds
        // or that the staged file could not be opened.
        panel->btn_convert->click();
        if (!QTest::qWaitFor([&] { return panel->save_worker() != nullptr; }, 60'000))
            return {};
        const auto* upload = qobject_cast<DocumentUploadWorker*>(panel->save_worker());
        // Remembered here because the worker that holds the path is gone once the run has ended.
        staged = upload->staged;
        QFile file(staged);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The first warning shown, or null when there was none, so a test checks the pointer before it
    // reads the title or text.
    const PromptRecord* warning() const
    {
        for (const PromptRecord& record : window.prompts().records()) {
            if (record.kind == PromptRecord::Kind::Warning)
                return &record;
        }
        return nullptr;
    }

    // The order of these members matters in both directions. The server is built before the window
    // that reads its settings; on destruction the panel goes while its window still exists, the
    // window goes before its server, and the temporary files go last.
    TempTree tree;
    CloudAccountServer server;
    TestWindow window;
    std::unique_ptr<DocumentStudio> panel;
    // Stays empty until start() has seen an upload worker.
    QString staged;
};

}  // namespace

class TestDocumentStudioOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so a folder left by an aborted
    // earlier run cannot upset the check that nothing remains staged.
    void init() { remove_staging_folders(); }
    void cleanup() { remove_staging_folders(); }

    void a_local_pdf_follows_the_list_and_relists_its_folder()
    {
        TempTree tree;
        const QString docx = tree.make_file("in/a.docx", [] {
            QFile fixture(cvn::test::office_fixture(QStringLiteral(".docx")));
            return fixture.open(QIODevice::ReadOnly) ? fixture.readAll() : QByteArray();
        }());
        // A plain colour carries no text, which is how the image's page is told from the other two
        // further down.
        const QString png = cvn::test::write_flat_image(tree.path("in/b.png"), {30, 20}, Qt::green);
        const QString txt = tree.make_file("in/c.txt", "charlie words");
        tree.make_folder("out");
        TestWindow window(cvn::test::fixture_setup(tree.path()));
        QVERIFY(window.settle());
        // The folder is given without its leading slash: "/tmp/x/out" becomes "tmp/x/out".
        QVERIFY(cvn::test::open_folder(window, PaneId::Left, tree.path("out").mid(1)));
        // Both panes now show the same folder on disk, the left by its full path and the right as
        // "out" within another location. A relisting that compared only the panes' own paths would
        // miss the right one.
        window->switch_location(PaneId::Right, cvn::test::fixture_id(tree.path()));
        QVERIFY(cvn::test::open_folder(window, PaneId::Right, QStringLiteral("out")));

        DocumentStudio panel(&*window, &*window, {docx, png, txt}, true);
        // Moving row 2 up turns the list docx, png, txt into docx, txt, png, so the text should
        // land on page 2 and the image on page 3.
        panel.file_list->setCurrentRow(2);
        panel.btn_up->click();
        panel.btn_use_left->click();
        QCOMPARE(panel.output_folder->text(), tree.path("out"));
        panel.filename->setText(QStringLiteral("report"));
        panel.btn_convert->click();
        // Without this check a run that never began would pass the wait below at once, as there
        // would be no worker to wait for.
        QVERIFY(panel.worker());
        QVERIFY(run_ended(panel));

        const QString pdf = tree.path("out/report.pdf");
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join('\n')));
        QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + pdf);
        QCOMPARE(panel.instructions->message()->text(),
                 QStringLiteral("PDF created. Find it in the output folder using the explorer panes."));
        QCOMPARE(cvn::test::pdf_check_failure(pdf), QString());
        QCOMPARE(cvn::test::pdf_page_count(pdf), 3);
        QVERIFY(cvn::test::pdf_text(pdf, 1).contains(QString::fromLatin1(cvn::test::WRITER_WORDS)));
        QVERIFY(cvn::test::pdf_text(pdf, 2).contains(QStringLiteral("charlie words")));
        // An image page yields no text, so an empty page 3 shows that the PNG came last, as the
        // reordered list asks.
        QVERIFY(cvn::test::pdf_text(pdf, 3).trimmed().isEmpty());
        // Comparing the whole folder also shows that no intermediate file was left beside the PDF.
        QCOMPARE(cvn::test::entries(tree.path("out")), QStringList{"report.pdf"});
        // The listing arrives some time after the run has ended, so the pane is polled for up to
        // ten seconds.
        QVERIFY2(QTest::qWaitFor([&] { return pane_names(window, PaneId::Right).contains(QStringLiteral("📄 report.pdf")); },
                                 10'000),
                 "the right pane, on the folder through another location, was not listed again");
    }

    void a_cloud_output_is_uploaded_from_a_staged_copy_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::newRow("s3rver") << S3Backend::s3rver;
        QTest::newRow("our server") << S3Backend::own;
    }

    void a_cloud_output_is_uploaded_from_a_staged_copy()
    {
        QFETCH(S3Backend, backend);
        CloudRun run(backend);
        // Only the own server can be slowed. Holding each PUT for 400 ms keeps the upload running
        // while the checks on the busy panel are made; with s3rver those checks are skipped, since
        // its upload may already be over.
        if (run.server.own())
            run.server.own()->delay({.count = 100, .method = "PUT"}, std::chrono::milliseconds(400));
        const QByteArray staged = run.start();
        QVERIFY(!staged.isEmpty());
        // The staged path has the form <private temp folder>/Document Output/<32
        // characters>/report.pdf. The file keeps the name the user chose, and the long folder name
        // separates one run from another.
        QVERIFY(run.staged.startsWith(cvn::platform::private_temp_folder() + QStringLiteral("/Document Output/")));
        QCOMPARE(QFileInfo(run.staged).fileName(), QStringLiteral("report.pdf"));
        QCOMPARE(QFileInfo(QFileInfo(run.staged).path()).fileName().size(), 32);
        // The mask 0x0077 covers read, write and execute for group and others in Qt's permission
        // flags; none of them may be set on the staging folder.
        QCOMPARE(QFile::permissions(QFileInfo(run.staged).path()) & 0x0077, QFileDevice::Permissions());
        if (run.server.own()) {
            QCOMPARE(run.panel->status->text(), QStringLiteral("Uploading PDF to cloud…"));
            QVERIFY(run.panel->busy());
            // Closing during an upload has to be refused with a notice, and the run then goes on
            // to its normal end below.
            run.panel->btn_close->click();
            QCOMPARE(run.window.prompts().records().last().text,
                     QStringLiteral("Wait for the cloud upload to finish before closing."));
            QCOMPARE(run.window.prompts().records().last().kind, PromptRecord::Kind::Information);
        }
        QVERIFY(run_ended(*run.panel));

        QVERIFY(!run.warning());
        QCOMPARE(run.server.get(BUCKET, "out/report.pdf"), staged);
        QCOMPARE(run.panel->status->text(), QStringLiteral("Created: Cloud:/alpha/out/report.pdf"));
        // After a confirmed upload the staged copy has no further use, so its folder must be gone
        // too, not just the file.
        QVERIFY(staging_folders().isEmpty());
        QVERIFY(QTest::qWaitFor(
            [&] { return pane_names(run.window, PaneId::Left).contains(QStringLiteral("📄 report.pdf")); }, 10'000));
        QVERIFY(run.window.settle());
    }

    void a_failed_upload_keeps_and_names_the_staged_pdf_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message");
        // The expected message names the key inside the bucket, "out/report.pdf", without "alpha".
        QTest::newRow("a taken name") << true << "Destination already exists: out/report.pdf";
        QTest::newRow("a dropped connection")
            << false
            << "The cloud connection was interrupted or timed out. The operation could not be confirmed. Refresh the "
               "destination before retrying; your source is retained unless the move completed.";
    }

    void a_failed_upload_keeps_and_names_the_staged_pdf()
    {
        QFETCH(bool, taken);
        QFETCH(QString, message);
        CloudRun run(S3Backend::own);
        // The rival object is stored before the run starts, so the name is already taken when the
        // upload gets there. In the other row up to 100 PUTs are cut off, which covers repeated
        // attempts as well as the first.
        if (taken)
            run.server.put(BUCKET, "out/report.pdf", "already here");
        else
            run.server.own()->drop_connection({.count = 100, .method = "PUT"});
        const QByteArray staged = run.start();
        QVERIFY(run_ended(*run.panel));

        const PromptRecord* warning = run.warning();
        QVERIFY(warning);
        QCOMPARE(warning->title, QStringLiteral("Shiftly Error"));
        // The path at the end is how the user finds the finished PDF again, so it has to be the
        // exact staged path.
        QCOMPARE(warning->text, message + RETAINED + run.staged);
        QCOMPARE(run.panel->status->text(), QStringLiteral("Conversion failed"));
        QFile kept(run.staged);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), staged);
        // A taken name must leave the existing object untouched. After a dropped connection the
        // server may or may not have stored the object, so its absence is accepted, but if it
        // exists it has to be complete.
        if (taken)
            QCOMPARE(run.server.get(BUCKET, "out/report.pdf"), QByteArray("already here"));
        else if (run.server.head(BUCKET, "out/report.pdf"))
            QCOMPARE(run.server.get(BUCKET, "out/report.pdf"), staged);
        // Neither failure may leave a started upload open on the server.
        QVERIFY(run.server.own()->unfinished_uploads().empty());
        // The panel has to be usable again, so that the user can try another run.
        QVERIFY(run.panel->btn_convert->isEnabled());
    }
};

CVN_TEST_MAIN(TestDocumentStudioOutput)
#include "tst_document_studio_output.moc"
