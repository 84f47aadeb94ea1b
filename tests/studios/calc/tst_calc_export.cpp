// Tallyo's history exports: to a file the user picks, and into the left
// pane's folder, local (never replacing a file) or cloud (create-only, from a
// private copy kept when the upload fails).
#include "studios/calc/calc_studio.h"

#include "cvn/platform/private_temp_folder.h"
#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/calc_panel.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "window/studio_host/cloud_output_worker.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using cvn::PaneId;
using cvn::test::CalcPanel;
using cvn::test::CloudAccountServer;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::S3Backend;
using cvn::test::TempTree;

namespace {

// The UTF-8 byte order mark. Both kinds of export are expected to begin with it.
const QByteArray BOM("\xEF\xBB\xBF");
const QString BUCKET = QStringLiteral("alpha");

// Records one calculation, so the history holds "… | 1 + 1 = 2".
void calculate_once(CalcPanel& panel)
{
    panel->expression->setText(QStringLiteral("1 + 1"));
    panel->calculate_expression();
}

QByteArray text_file(CalcPanel& panel)
{
    // The expected text export: the mark, the entries joined by line feeds and one more line feed
    // after the last. It is built from the history at the time of the call, so call it after the
    // last calculation.
    return BOM + panel.history().join(u'\n').toUtf8() + '\n';
}

// The "cvn-calc-output-" folders in the private temporary folder.
QStringList export_folders()
{
    // The lookup is not tied to one panel. A folder left by an earlier test is counted too, which
    // matters to the cloud tests, as they expect none or exactly one.
    return QDir(cvn::platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-calc-output-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The names the left pane shows.
QStringList left_names(CalcPanel& panel)
{
    QStringList names;
    // The first column holds an icon before the name, so callers look for "📄 history.txt" and not
    // for the bare name.
    const cvn::ui::DraggableTableWidget* table = panel.window()->table(PaneId::Left);
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

// A panel whose left pane shows the user-added folder `root`.
struct LocalExport {
    LocalExport() : panel(cvn::test::fixture_setup(folder.path()))
    {
        panel.window()->switch_location(PaneId::Left, cvn::test::fixture_id(folder.path()));
        // qFatal ends the whole run. A failed QVERIFY would only leave this constructor, and the
        // test would go on with a pane that has no listing.
        if (!panel.window().settle())
            qFatal("the left pane did not list");
        calculate_once(panel);
    }

    // Must stay above panel: members are built in this order, and the panel's setup needs the
    // folder's path. On destruction the panel goes first, while its folder still exists.
    TempTree folder;
    CalcPanel panel;
};

// A panel whose left pane shows "alpha/out" of the built-in cloud on `server`.
struct CloudExport {
    explicit CloudExport(S3Backend backend)
        : server(backend, {BUCKET.toStdString()}), panel(with_account(server))
    {
        // S3 has no real folders. This object is what makes "alpha/out" exist, so that the pane
        // can open it below.
        server.put(BUCKET, "out/seen.txt", "x");
        // The listings begun at start-up have to end before the left pane is sent elsewhere.
        if (!panel.window().settle())
            qFatal("the start listings did not end");
        panel.window()->switch_location(PaneId::Left, QStringLiteral("cloud"));
        if (!cvn::test::open_folder(panel.window(), PaneId::Left, QStringLiteral("alpha/out")))
            qFatal("the cloud folder did not list");
        calculate_once(panel);
    }

    // Static, because it runs in the initialiser list before panel exists. It uses only the
    // server, which is already built by then.
    static cvn::test::WindowSetup with_account(const CloudAccountServer& server)
    {
        cvn::test::WindowSetup setup;
        setup.account = server.settings();
        return setup;
    }

    // Asks for the export under `name` and waits until its upload has ended.
    bool export_as(const QString& name)
    {
        // The reply has to be ready before the export starts, since export_to_left() asks for the
        // name during the call.
        panel.window().prompts().script(PromptReply::text(name));
        panel->export_to_left(QStringLiteral("txt"));
        QThread* upload = panel->save_worker();
        // No worker means that no upload was started, for example after a refused name, so there
        // is nothing to wait for.
        if (!upload)
            return false;
        QSignalSpy ended(upload, &QThread::finished);
        // The end of the thread is not enough: the panel clears its worker on a later turn of the
        // event loop, and until then its status and prompts may not be final.
        return ended.wait(30000) && QTest::qWaitFor([this] { return !panel->save_worker(); });
    }

    // Declared before panel for the same reason as in LocalExport: the panel needs the server's
    // settings, and the server must outlive it.
    CloudAccountServer server;
    CalcPanel panel;
};

}  // namespace

// The tests cover three ways out of the panel: export_history() asks for a path, write_history()
// takes one, and export_to_left() asks for a name and writes where the left pane is. Replies are
// scripted before the call, and the prompts that appeared are read back afterwards as records in
// their order.
class TestCalcExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void export_to_a_chosen_file_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("filter");
        QTest::newRow("text") << "txt" << "Tallyo-history.txt" << "Text files (*.txt)";
        QTest::newRow("csv") << "csv" << "Tallyo-history.csv" << "CSV files (*.csv)";
    }

    void export_to_a_chosen_file()
    {
        QFETCH(QString, kind);
        QFETCH(QString, proposed);
        QFETCH(QString, filter);
        TempTree folder;
        // The picked file already has content, which the export must replace completely.
        const QString path = folder.make_file("chosen", "old content");
        CalcPanel panel;
        calculate_once(panel);
        panel.window().prompts().script(PromptReply::path(path));
        panel->export_history(kind);

        // value(0) gives an empty record if no dialog appeared, so the comparisons below fail
        // instead of the access crashing.
        const PromptRecord& dialog = panel.window().prompts().records().value(0);
        QCOMPARE(dialog.kind, PromptRecord::Kind::SaveFile);
        QCOMPARE(dialog.title, QStringLiteral("Export Tallyo history"));
        QCOMPARE(dialog.initial, QDir::home().filePath(proposed));
        QCOMPARE(dialog.filter, filter);
        const QString line = panel.history().constFirst();
        // The text kind repeats the history lines. The CSV kind has a header, CRLF line ends and
        // three columns: the entry's first 19 characters are its timestamp, and "1 + 1 = 2" is
        // split into "1 + 1" and "2".
        QCOMPARE(folder.read("chosen"),
                 kind == u"txt" ? text_file(panel)
                                : BOM + "Timestamp,Calculation,Result\r\n" + line.left(19).toUtf8() + ",1 + 1,2\r\n");
        QVERIFY(panel.window().prompts().problems().isEmpty());
    }

    void a_failed_write_is_a_warning()
    {
        CalcPanel panel;
        calculate_once(panel);
        TempTree folder;
        // The parent folder does not exist, so the file cannot be created. The export must report
        // this and not make the folder itself.
        QVERIFY(!panel->write_history(folder.path("missing/history.txt"), QStringLiteral("txt")));
        const PromptRecord& warning = panel.window().prompts().records().value(0);
        QCOMPARE(warning.kind, PromptRecord::Kind::Warning);
        QCOMPARE(warning.title, QStringLiteral("Tallyo Export"));
        // The wording depends on the system, so the test only asks that there is one.
        QVERIFY2(!warning.text.isEmpty(), "the system's error text");
        QVERIFY(!folder.exists("missing"));
    }

    void a_failed_write_keeps_the_old_file()
    {
        CalcPanel panel;
        calculate_once(panel);
        TempTree folder;
        const QString path = folder.make_file("chosen.txt", "old content");
        {
            // The limit is confined to this block, so that the checks below run without it.
            const cvn::test::FileSizeLimit full(8);
            QVERIFY(!panel->write_history(path, QStringLiteral("txt")));
        }
        // The old bytes must survive, so the target may not be emptied before the new content is
        // completely written.
        QCOMPARE(folder.read("chosen.txt"), QByteArray("old content"));
        // Hidden files are listed too, so that a partly written helper file beside the target
        // would be noticed.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chosen.txt"});
        QCOMPARE(panel.window().prompts().records().value(0).kind, PromptRecord::Kind::Warning);
    }

    void export_into_a_local_left_folder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("created");
        QTest::newRow("csv ending added") << "csv" << "report" << "report.csv";
        // Only the ending of the chosen kind counts. Any other one is treated as part of the name,
        // so "notes.txt" becomes "notes.txt.csv".
        QTest::newRow("another ending kept") << "csv" << "notes.txt" << "notes.txt.csv";
        // The name already has the right ending, which must not be added twice.
        QTest::newRow("proposed name") << "txt" << "Tallyo-history.txt" << "Tallyo-history.txt";
    }

    void export_into_a_local_left_folder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, created);
        LocalExport local;
        local.panel.window().prompts().script(PromptReply::text(typed));
        local.panel->export_to_left(kind);

        const PromptRecord& asked = local.panel.window().prompts().records().value(0);
        QCOMPARE(asked.kind, PromptRecord::Kind::Text);
        QCOMPARE(asked.title, QStringLiteral("Export Tallyo history"));
        QCOMPARE(asked.text, QStringLiteral("Filename:"));
        QCOMPARE(asked.initial, QStringLiteral("Tallyo-history.") + kind);
        // The question for the name is the only prompt. Success is reported in the status label
        // and not in a dialog.
        QCOMPARE(local.panel.window().prompts().records().size(), 1);
        QCOMPARE(cvn::test::entries(local.folder.path()), QStringList{created});
        QVERIFY(local.folder.read(created).startsWith(BOM));
        QCOMPARE(local.panel->export_status->text(), QStringLiteral("Created: ") + local.folder.path(created));
        const QString shown = QStringLiteral("📄 ") + created;
        // The pane is listed again after the export has returned, so its new row has to be waited
        // for.
        QVERIFY2(QTest::qWaitFor([&] { return left_names(local.panel).contains(shown); }, 10000),
                 "the left pane was not listed again");
    }

    void refused_names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString bad = QStringLiteral("Enter a filename without folder separators or reserved characters.");
        // In turn: no name, the parent folder, a path separator and a reserved character. One
        // message serves them all.
        for (const char* name : {"", "..", "a/b", "a:b"})
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QLatin1String(name)))) << name << bad;
        QTest::newRow("an existing file") << "Tallyo-history.txt"
                                          << "That filename already exists. Choose another name.";
        // The name is free as typed and taken only as "Tallyo-history.txt", so the check for an
        // existing file has to follow the adding of the ending.
        QTest::newRow("an existing file by its name without ending")
            << "Tallyo-history" << "That filename already exists. Choose another name.";
    }

    void refused_names()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        LocalExport local;
        // The file is made after the constructor waited for the listing, so the refusal cannot
        // rest on the names the pane showed then.
        local.folder.make_file("Tallyo-history.txt", "kept");
        local.panel.window().prompts().script(PromptReply::text(typed));
        local.panel->export_to_left(QStringLiteral("txt"));

        const QList<PromptRecord>& records = local.panel.window().prompts().records();
        // The question and the refusal, with no second question: after a refused name the export
        // ends, and the user has to start it again.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[1].title, QStringLiteral("Tallyo Export"));
        QCOMPARE(records[1].text, message);
        QCOMPARE(cvn::test::entries(local.folder.path()), QStringList{"Tallyo-history.txt"});
        QCOMPARE(local.folder.read("Tallyo-history.txt"), QByteArray("kept"));
    }

    void a_cancelled_name_exports_nothing()
    {
        LocalExport local;
        local.panel.window().prompts().script(PromptReply::cancel());
        local.panel->export_to_left(QStringLiteral("txt"));
        QVERIFY(cvn::test::entries(local.folder.path()).isEmpty());
        // Only the question itself; cancelling brings up no message.
        QCOMPARE(local.panel.window().prompts().records().size(), 1);
    }

    void export_into_a_cloud_folder()
    {
        CloudExport cloud(S3Backend::s3rver);
        QVERIFY(cloud.export_as(QStringLiteral("history")));

        QCOMPARE(cloud.server.get(BUCKET, "out/history.txt"), text_file(cloud.panel));
        QCOMPARE(cloud.panel->export_status->text(), QStringLiteral("History exported to Cloud:/alpha/out"));
        QVERIFY(cloud.panel.window().prompts().problems().isEmpty());
        QCOMPARE(cloud.panel.window().prompts().records().size(), 1);
        // After a successful upload the private copy and its folder must be gone.
        QVERIFY(export_folders().isEmpty());
        QVERIFY(QTest::qWaitFor([&cloud] { return left_names(cloud.panel).contains(QStringLiteral("📄 history.txt")); },
                                10000));
        QVERIFY(cloud.panel.window().settle());
    }

    void a_taken_cloud_name_keeps_the_local_copy()
    {
        CloudExport cloud(S3Backend::own);
        // The name is taken in the cloud, where the upload may only create objects, so it has to
        // fail.
        cloud.server.put(BUCKET, "out/taken.txt", "already here");
        // The upload waits a while, so the panel can be seen while it runs.
        cloud.server.own()->delay({.count = 1000}, std::chrono::milliseconds(300));
        // export_as() is not used here, because it returns only after the upload has ended, and
        // the checks below need it still running.
        cloud.panel.window().prompts().script(PromptReply::text(QStringLiteral("taken")));
        cloud.panel->export_to_left(QStringLiteral("txt"));
        QThread* upload = cloud.panel->save_worker();
        QVERIFY(upload);
        QCOMPARE(cloud.panel->export_status->text(), QStringLiteral("Uploading history to cloud…"));
        QVERIFY(cloud.panel->busy());

        cloud.panel->btn_export_csv_left->click();
        // The same worker is still there, so the click started no second upload. The record count
        // below also shows that it asked for no name.
        QCOMPARE(cloud.panel->save_worker(), upload);
        QSignalSpy closed(&*cloud.panel, &cvn::StudioPanel::embeddedClosed);
        cloud.panel->btn_close->click();
        QCOMPARE(closed.size(), 0);
        // This refers to the live list and is not a copy, so the count read after the upload
        // includes the warning added by then.
        const QList<PromptRecord>& records = cloud.panel.window().prompts().records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].title, QStringLiteral("Tallyo"));
        QCOMPARE(records[1].text, QStringLiteral("Wait for the cloud export to finish."));

        QSignalSpy ended(upload, &QThread::finished);
        QVERIFY(ended.wait(30000));
        QVERIFY(QTest::qWaitFor([&cloud] { return !cloud.panel->save_worker(); }));
        QCOMPARE(cloud.panel->export_status->text(), QStringLiteral("Cloud export stopped; local copy retained"));
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[2].kind, PromptRecord::Kind::Warning);
        QCOMPARE(records[2].title, QStringLiteral("Tallyo Export"));
        const QStringList folders = export_folders();
        QCOMPARE(folders.size(), 1);
        const QString kept =
            QDir(QDir(cvn::platform::private_temp_folder()).filePath(folders[0])).filePath(QStringLiteral("taken.txt"));
        // The text joins three parts: the reason with the object's key, the fixed note and the
        // full path of the kept copy, by which the user can find it.
        QCOMPARE(records[2].text, QStringLiteral("Destination already exists: out/taken.txt")
                                      + QString::fromLatin1(cvn::CloudOutputWorker::KEPT_NOTE) + kept);
        QFile copy(kept);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The kept copy is the complete export and not just the part that was sent.
        QCOMPARE(copy.readAll(), text_file(cloud.panel));
        QCOMPARE(cloud.server.get(BUCKET, "out/taken.txt"), QByteArray("already here"));

        // With the worker gone, the same button that was refused before closes the panel.
        cloud.panel->btn_close->click();
        QCOMPARE(closed.size(), 1);
        // The panel leaves the copy in place on purpose, so the test removes its folder. Otherwise
        // export_folders() would still find it in other tests.
        QDir(QFileInfo(kept).path()).removeRecursively();
    }
};

CVN_TEST_MAIN(TestCalcExport)
#include "tst_calc_export.moc"
