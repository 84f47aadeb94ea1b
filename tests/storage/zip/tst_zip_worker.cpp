// The ZIP job between local folders: the members a compress writes, the
// progress it reports, its refusals, and the archives other programs read.
#include "storage/zip/zip_publish.h"
#include "storage/zip/zip_tools.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/fixtures/zip_runs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <zip.h>

#include <sys/stat.h>
#include <utime.h>

using cvn::Location;
using cvn::ZipJob;
using cvn::test::run_zip_job;
using cvn::test::TempTree;
using cvn::test::zip_member_names;

namespace {

// Stands between a failure's own text and the staging path, so whole messages can be compared
// exactly.
const QString RETAINED = QStringLiteral("\nWorking files retained locally: ");

// Paths and destination may be absolute or relative to the tree, which is the job's local root;
// the tests use both.
ZipJob pane_job(const TempTree& tree, const QString& operation, const QStringList& paths, const QString& destination)
{
    ZipJob job;
    job.operation = operation;
    job.provider_type = QStringLiteral("local");
    job.local_root = tree.path();
    job.paths = paths;
    job.destination = destination;
    return job;
}

// Bundra's form: every source with its location and the window's factory.
ZipJob bundra_job(const TempTree& tree, const QString& operation, const QStringList& paths, const QString& destination)
{
    ZipJob job = pane_job(tree, operation, paths, destination);
    const Location local(QStringLiteral("local"), QStringLiteral("Local"), QStringLiteral("local"), tree.path());
    // One location for each path, repeated as often as there are sources, because the worker
    // refuses a list of another length.
    job.source_locations = QList<Location>(paths.size(), local);
    job.source_factory = cvn::ProviderFactory::builtin(job.account);
    return job;
}

// Runs an outside program to its end, or for 30 seconds at most. A caller that passes no exit_code
// judges by the output alone.
QByteArray program_output(const QString& program, const QStringList& arguments, int* exit_code = nullptr)
{
    QProcess process;
    // Error output is merged in, so a failed check can print what the program complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exit_code)
        *exit_code = process.exitCode();
    return process.readAll();
}

}  // namespace

class TestZipWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void members_of_a_folder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("bundra");
        QTest::addColumn<QStringList>("members");
        // A pane's compress writes a folder entry only when there is no file below it, and then
        // just the top one: x, y and y/z are all covered by "F/".
        QTest::newRow("only empty subfolders, pane")
            << QStringList{} << QStringList{"F/x", "F/y/z"} << false << QStringList{"F/"};
        // One file is enough to imply F, so the pane form drops the empty sub. The next row has
        // the same tree and keeps it as "F/sub/" in Bundra's form.
        QTest::newRow("file and empty subfolder, pane")
            << QStringList{"F/a.txt"} << QStringList{"F/sub"} << false << QStringList{"F/a.txt"};
        QTest::newRow("file and empty subfolder, Bundra")
            << QStringList{"F/a.txt"} << QStringList{"F/sub"} << true << QStringList{"F/a.txt", "F/sub/"};
        // The files are made in another order than expected: within a folder they come sorted,
        // a.txt before z.txt, and b/c.txt follows although b sorts before z.
        QTest::newRow("files before subfolders, pane")
            << QStringList{"F/z.txt", "F/b/c.txt", "F/a.txt"} << QStringList{} << false
            << QStringList{"F/a.txt", "F/z.txt", "F/b/c.txt"};
    }

    void members_of_a_folder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(bool, bundra);
        QFETCH(QStringList, members);
        TempTree tree;
        for (const QString& file : files)
            tree.make_file(file, "data of " + file.toUtf8());
        for (const QString& folder : folders)
            tree.make_folder(folder);
        const ZipJob job = bundra ? bundra_job(tree, "compress", {"F"}, "F.zip")
                                  : pane_job(tree, "compress", {"F"}, tree.path("F.zip"));

        const auto run = run_zip_job(job);

        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        QCOMPARE(zip_member_names(tree.path("F.zip")), members);
        // The message shows the full path in both forms, though the Bundra job was given only
        // "F.zip".
        QCOMPARE(run.success_message, QStringLiteral("ZIP created: %1").arg(tree.path("F.zip")));
        // A successful job removes its staging folder; the failing runs below keep theirs.
        QVERIFY(!QFileInfo::exists(run.staging));
    }

    void an_archive_saved_inside_its_folder_leaves_itself_out()
    {
        TempTree tree;
        tree.make_file("F/a.txt", "a");
        // The link leads back to its own folder, so a walk that followed it would find a.txt again
        // and again.
        QVERIFY(QFile::link(tree.path("F"), tree.path("F/loop")));

        // The destination lies inside the folder being compressed, so the archive could turn up
        // among its own sources.
        const auto run = run_zip_job(pane_job(tree, "compress", {"F"}, tree.path("F/F.zip")));

        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        QCOMPARE(zip_member_names(tree.path("F/F.zip")), QStringList{"F/a.txt"});
    }

    void three_files_report_each_member_then_complete()
    {
        TempTree tree;
        for (const char* name : {"a", "b", "c"})
            tree.make_file(name, name);

        const auto run = run_zip_job(pane_job(tree, "compress", {"a", "b", "c"}, "abc.zip"));

        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        // Each member is reported with the share of those before it: the values fit 0, 1 and 2
        // times 90 / 3. The last points are left for finishing, and 100 comes only with
        // "Complete".
        const QList<std::pair<int, QString>> expected{{0, "a"}, {30, "b"}, {60, "c"}, {100, "Complete"}};
        QCOMPARE(run.steps, expected);
        QCOMPARE(run.success_message, QStringLiteral("ZIP created: ") + tree.path("abc.zip"));
    }

    void refusals_before_any_work_data()
    {
        QTest::addColumn<bool>("bundra");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("text");
        // The same conflict is worded differently in the two forms, so each has its own row.
        QTest::newRow("Bundra onto an existing name")
            << true << QStringList{"a.txt"} << "The ZIP destination already exists. Choose another filename.";
        QTest::newRow("pane onto an existing name")
            << false << QStringList{"a.txt"} << "An item already exists at: out.zip";
        // Both sources would become the member "a.txt". The destination is taken in this row as
        // well, so the text also shows that the clash of names is reported first.
        QTest::newRow("two sources of one name")
            << true << QStringList{"x/a.txt", "y/a.txt"}
            << "Two items to compress have the same name, so one would hide the other in the ZIP: x/a.txt and y/a.txt";
    }

    void refusals_before_any_work()
    {
        QFETCH(bool, bundra);
        QFETCH(QStringList, paths);
        QFETCH(QString, text);
        TempTree tree;
        for (const QString& path : QStringList{"a.txt", "x/a.txt", "y/a.txt"})
            tree.make_file(path, "mine");
        // The name is taken in all rows, and its content shows afterwards that nothing was written
        // over it.
        tree.make_file("out.zip", "theirs");
        const ZipJob job = bundra ? bundra_job(tree, "compress", paths, "out.zip")
                                  : pane_job(tree, "compress", paths, "out.zip");

        const auto run = run_zip_job(job);

        QVERIFY(run.end.failed());
        QCOMPARE(run.end.message(), text + RETAINED + run.staging);
        QCOMPARE(tree.read("out.zip"), QByteArray("theirs"));
        // The refusal comes before anything is staged, so the folder named in the message is
        // empty.
        QCOMPARE(QDir(run.staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        QVERIFY(run.steps.isEmpty());
    }

    void a_missing_local_source_is_named()
    {
        TempTree tree;
        const auto run = run_zip_job(pane_job(tree, "compress", {"gone.txt"}, "out.zip"));

        // The job was given a relative path, but the message names the full one.
        QCOMPARE(run.end.message(),
                 "The item to compress was not found: " + tree.path("gone.txt") + RETAINED + run.staging);
        QVERIFY(!tree.exists("out.zip"));
    }

    // A write failing as on a full disk reads as the local failure it is,
    // never as the cloud's catch-all, and leaves nothing under a real name.
    void a_full_disk_is_named_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        // The two operations name different things: an extract names the member it was writing, a
        // compress the ZIP file.
        QTest::newRow("extract") << "extract" << "File too large: 'big.bin'";
        QTest::newRow("compress") << "compress" << "Cannot write the ZIP file: Write error: File too large";
    }
    void a_full_disk_is_named()
    {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        TempTree tree;
        // Random bytes do not shrink, so the compressed archive passes the size limit just as the
        // extracted file does. fillRange counts in 32-bit words, hence the size divided by four.
        QByteArray noise(256 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        tree.make_file("F/big.bin", noise);
        // This archive is itself larger than the limit, so it has to be written before the limit
        // is in force.
        cvn::test::write_zip(tree.path("F.zip"), {{"big.bin", noise}});
        const bool extract = operation == "extract";
        // Declared outside the block so that the result outlives the limit, which should cover the
        // job alone and not the checks after it.
        cvn::test::ZipRun run;
        {
            // 64 KiB against 256 KiB of data: the write that crosses the limit fails with the
            // system's "File too large", without a disk having to be filled.
            const cvn::test::FileSizeLimit limit(64 * 1024);
            run = run_zip_job(extract ? pane_job(tree, operation, {tree.path("F.zip")}, tree.path("out"))
                                      : pane_job(tree, operation, {"F"}, tree.path("new.zip")));
        }

        QCOMPARE(run.end.message(), text + RETAINED + run.staging);
        // The message tells the user where the working files are, so the folder must really be
        // there.
        QVERIFY(QFileInfo(run.staging).isDir());
        QVERIFY(!tree.exists(extract ? "out/big.bin" : "new.zip"));
    }

    // publish_archive is called directly because a whole job already refuses a taken name before
    // it starts. Only this last step meets a file that turned up while the job was running.
    void a_file_that_appeared_meanwhile_is_never_replaced()
    {
        TempTree tree;
        const QString archive = tree.make_file("staging/output.zip", "ours");
        const QString target = tree.make_file("out.zip", "theirs");

        try {
            cvn::publish_archive(archive, target);
            QFAIL("published over an existing file");
        } catch (const cvn::AlreadyExistsError& error) {
            QCOMPARE(error.message(), "An item already exists at: " + target);
        }
        QCOMPARE(tree.read("out.zip"), QByteArray("theirs"));
        // The finished archive stays in staging after the refusal, so the work is not lost.
        QCOMPARE(tree.read("staging/output.zip"), QByteArray("ours"));
    }

    void extract_many_numbers_taken_names()
    {
        TempTree tree;
        // An empty folder already holds the name the first archive would extract to.
        tree.make_folder("dest/report");
        // Both archives are called report.zip and hold a report.txt; only the content, "one" or
        // "two", tells where each came out.
        for (const char* folder : {"one", "two"}) {
            tree.make_file(QStringLiteral("%1/report.txt").arg(folder), folder);
            QVERIFY(run_zip_job(pane_job(tree, "compress", {QStringLiteral("%1/report.txt").arg(folder)},
                                         QStringLiteral("%1/report.zip").arg(folder)))
                        .end.succeeded());
        }

        const auto run = run_zip_job(bundra_job(tree, "extract_many", {"one/report.zip", "two/report.zip"}, "dest"));

        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        QCOMPARE(run.success_message, QStringLiteral("Extracted 2 ZIP files"));
        // Numbering starts at 2 because report is taken. The second archive finds report (2) taken
        // by the first and gets 3.
        QCOMPARE(tree.read("dest/report (2)/report.txt"), QByteArray("one"));
        QCOMPARE(tree.read("dest/report (3)/report.txt"), QByteArray("two"));
        // Although it was empty, the existing folder was not used.
        QCOMPARE(QDir(tree.path("dest/report")).isEmpty(), true);
        // Two archives share the scale equally, so the same point in each lies 50 apart: 47 and
        // 97. Both lines read alike because they give the archive's name without its folder.
        const QList<std::pair<int, QString>> expected{{47, "Extracting report.zip: report.txt"},
                                                      {97, "Extracting report.zip: report.txt"},
                                                      {100, "Complete"}};
        QCOMPARE(run.steps, expected);
    }

    void extract_beside_the_archive()
    {
        TempTree tree;
        tree.make_file("docs/data/a.txt", "alpha");
        tree.make_file("docs/data/b/c.txt", "charlie");
        QVERIFY(run_zip_job(pane_job(tree, "compress", {"docs/data"}, "docs/data.zip")).end.succeeded());
        // With the source gone, its name is free for the extraction, and the files found there
        // later can only come from the archive.
        QVERIFY(QDir(tree.path("docs/data")).removeRecursively());

        const auto run = run_zip_job(pane_job(tree, "extract", {"docs/data.zip"}, "docs/data"));

        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        QCOMPARE(run.success_message, QStringLiteral("ZIP extracted to: ") + tree.path("docs/data"));
        // Member names begin with the compressed folder's own name, so "data/a.txt" extracted into
        // docs/data ends up under docs/data/data.
        QCOMPARE(tree.read("docs/data/data/a.txt"), QByteArray("alpha"));
        QCOMPARE(tree.read("docs/data/data/b/c.txt"), QByteArray("charlie"));
        QCOMPARE(run.steps.last(), std::make_pair(100, QStringLiteral("Complete")));
    }

    void other_programs_read_ours()
    {
        TempTree tree;
        tree.make_file("F/Straße.txt", "strasse");
        tree.make_file("F/日本語.txt", "nihongo");
        const QString script = tree.make_file("F/run.sh", "#!/bin/sh\n");
        QVERIFY(::chmod(QFile::encodeName(script).constData(), 0750) == 0);
        // 1600000000 is 2020-09-13 12:26:40 UTC, the day looked for in the listing at the end.
        const struct utimbuf times{1600000000, 1600000000};
        QVERIFY(::utime(QFile::encodeName(script).constData(), &times) == 0);

        QVERIFY(run_zip_job(bundra_job(tree, "compress", {"F"}, "F.zip")).end.succeeded());

        int code = -1;
        // unzip -t unpacks each member in memory and compares its checksum, so the data is proved
        // readable and not just the directory.
        const QByteArray tested = program_output("unzip", {"-t", tree.path("F.zip")}, &code);
        QVERIFY2(code == 0, tested.constData());
        // zipinfo lists the names as written; the flag itself is read from the central directory.
        const QString listing_names = QString::fromUtf8(program_output("zipinfo", {"-1", tree.path("F.zip")}));
        QStringList listed = listing_names.split('\n', Qt::SkipEmptyParts);
        // Sorted by code point, the capital S comes before the small r, and the Japanese name
        // comes last.
        listed.sort();
        QCOMPARE(listed, (QStringList{"F/Straße.txt", "F/run.sh", "F/日本語.txt"}));
        // Only names beyond ASCII carry the UTF-8 flag; run.sh reads the same either way.
        const QMap<QString, bool> expected{{"F/run.sh", false}, {"F/Straße.txt", true}, {"F/日本語.txt", true}};
        QCOMPARE(cvn::test::utf8_flags(tree.read("F.zip")), expected);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(tree.path("F.zip")).constData(), ZIP_RDONLY, &error);
        QVERIFY(zip);
        // A name that is not found gives -1, which as an unsigned index is out of range, so the
        // attribute call below then fails.
        const zip_int64_t index = zip_name_locate(zip, "F/run.sh", 0);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        QCOMPARE(zip_file_get_external_attributes(zip, zip_uint64_t(index), 0, &system, &attributes), 0);
        // The system is checked first because the attributes hold a Unix mode only when the entry
        // says it was made on Unix.
        QCOMPARE(int(system), ZIP_OPSYS_UNIX);
        // The upper 16 bits hold the Unix mode. The mask drops the file type, so 0100750 becomes
        // 0750.
        QCOMPARE((attributes >> 16) & 07777, 0750u);
        // Closes the archive without writing anything back.
        zip_discard(zip);
        const QByteArray listing = program_output("unzip", {"-Z", "-T", tree.path("F.zip"), "F/run.sh"});
        // unzip -Z -T prints times as yyyymmdd.hhmmss; only the day is compared, not the time of
        // day.
        QVERIFY2(listing.contains("20200913."), listing.constData());
    }

    void more_members_than_the_classic_format_holds()
    {
        TempTree tree;
        // Above 65535, the most the classic format's 16-bit count can express, so the archive must
        // use ZIP64.
        constexpr int count = 70000;
        for (int folder = 0; folder < count / 1000; ++folder) {
            const QString path = tree.make_folder(QStringLiteral("many/%1").arg(folder));
            // Opening for writing creates the empty file, and the temporary QFile closes it at the
            // end of the statement, so descriptors do not pile up.
            for (int file = 0; file < 1000; ++file)
                QFile(QStringLiteral("%1/%2").arg(path).arg(file)).open(QIODevice::WriteOnly);
        }

        const auto run = run_zip_job(pane_job(tree, "compress", {"many"}, "many.zip"));

        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        // Exactly the files: the 70 folders all hold some, so they get no entries of their own.
        QCOMPARE(zip_member_names(tree.path("many.zip")).size(), count);
        int code = -1;
        const QByteArray tested = program_output("unzip", {"-tq", tree.path("many.zip")}, &code);
        // An independent reader must accept the ZIP64 records as well, not only the library that
        // wrote them.
        QVERIFY2(code == 0, tested.constData());
    }

    void construction_refuses_sources_without_locations()
    {
        TempTree tree;
        ZipJob job = bundra_job(tree, "compress", {"a", "b"}, "out.zip");
        // Two paths are left with one location. Neither source exists in the tree, which does not
        // matter because the constructor throws before any of them is looked for.
        job.source_locations->removeLast();
        try {
            cvn::ZipWorker worker(job);
            QFAIL("built without a location per source");
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), QStringLiteral("Each ZIP source must have a location"));
        }
    }
};

CVN_TEST_MAIN(TestZipWorker)
#include "tst_zip_worker.moc"
