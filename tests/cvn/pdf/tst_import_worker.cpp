// Folivo's import through its worker: PDFs and Office documents in order, one
// error per bad path, a missing Office application in Folivo's words, reads
// that can neither block nor grow without end, and a cancel that ends a
// hanging LibreOffice at once.
#include "cvn/pdf/import_worker.h"

#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/source_limits.h"
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/private_temp_folder.h"
#include "support/fixtures/live_processes.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/soffice_stand_in.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using cvn::pdf::ImportFailure;
using cvn::pdf::ImportWorker;
using cvn::test::SofficeStandIn;
using cvn::test::TempTree;

namespace {

// The import folders and the converter's job folders still on disk.
QStringList office_folders()
{
    // The result holds bare names and is also empty when the temp folder itself does not exist, so
    // a machine that has run no import yet counts as having nothing left over.
    return QDir(cvn::platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-*"), QStringLiteral("cvn-office-*")}, QDir::AllEntries | QDir::Hidden);
}

// `ends` stays 0 when the wait runs out, so comparing it with 1 tells a missing end apart from a
// job that ended badly.
struct Run {
    int ends = 0;
    cvn::JobEnd end;
};

// Starts `worker` and waits for its one end.
Run run(ImportWorker& worker, int timeout_ms = 240'000)
{
    // The spy has to be connected before the start; a fast job could otherwise end unseen and the
    // wait would run to its timeout.
    QSignalSpy ended(&worker, &ImportWorker::ended);
    worker.start();
    Run result;
    // On a timeout the worker may still be running. The default of four minutes leaves room for a
    // real LibreOffice conversion.
    if (!ended.wait(timeout_ms))
        return result;
    // The spy's wait returns at the first end. Joining the worker and then handling pending events
    // lets a wrongly repeated end arrive too, so `ends` can show 2 instead of hiding it.
    worker.wait();
    QCoreApplication::processEvents();
    result.ends = int(ended.size());
    result.end = ended.first().first().value<cvn::JobEnd>();
    return result;
}

// Puts each error on its own line as "path → message", in list order, so a single comparison
// checks count, order, path and wording. No errors give an empty string.
QString failures(const QList<ImportFailure>& errors)
{
    QStringList lines;
    for (const ImportFailure& error : errors)
        lines << error.path + QStringLiteral(" → ") + error.message;
    return lines.join('\n');
}

// Points the real converter at the fake install, so the converter's own launching, checking and
// killing are under test and just the launched program is replaced.
std::shared_ptr<const cvn::platform::OfficeConverter> converter_of(const SofficeStandIn& stand_in)
{
    return std::make_shared<const cvn::platform::LibreOfficeConverter>(stand_in.install);
}

// Builds a one-page PDF whose signature is split over two fields: the parent holds the type and
// its child holds the value.
QByteArray signed_pdf()
{
    cvn::test::PdfBuilder builder;
    QPDFObjectHandle page = builder.add_page();
    QPDFObjectHandle parent = builder.field(QStringLiteral("Sig"));
    // The child gets no /FT of its own here, so the type has to be found through the parent.
    parent.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    QPDFObjectHandle signature = builder.widget(builder.field(QStringLiteral("1"), parent), page, {0, 0, 0, 0});
    // A filled /V is what makes the field signed rather than waiting for a signature. The single
    // byte in /Contents is no real signature, so detection cannot depend on verifying one.
    signature.replaceKey("/V", QPDFObjectHandle::parse("<< /Type /Sig /Contents <00> >>"));
    return builder.bytes();
}

}  // namespace

// A slot ending in _data fills the rows for the slot of the same name, which then runs once per
// row. Tests read `errors()` and `session()` after the worker has ended.
class TestImportWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every row, when the test's local worker is already destroyed, so a
    // folder found here was left behind by a finished import.
    void cleanup() { QVERIFY2(office_folders().isEmpty(), qPrintable(office_folders().join(' '))); }

    // Real LibreOffice: the Word document is reached through a link and has
    // an upper-case suffix, so it is converted and named by its real path.
    void a_batch_keeps_its_order_and_reports_each_bad_path()
    {
        TempTree tree;
        const QString a = tree.make_file("a.pdf", cvn::test::simple_pdf(2));
        // The encrypted file stands between two good ones, so the test also shows that a bad path
        // does not stop the paths after it.
        cvn::test::PdfBuilder locked;
        locked.add_page();
        const QString encrypted = tree.make_file("encrypted.pdf", locked.encrypted_bytes(QStringLiteral("secret")));
        const QString report = tree.path("Report.DOCX");
        QVERIFY(QFile::copy(cvn::test::office_fixture(".docx"), report));
        const QString link = tree.path("b.docx");
        QVERIFY(QFile::link(report, link));

        ImportWorker worker({a, encrypted, link});
        const Run result = run(worker);
        QCOMPARE(result.ends, 1);
        // A bad path goes into `errors()` and the job as a whole still succeeds.
        QVERIFY2(result.end.succeeded(), qPrintable(result.end.message()));
        QCOMPARE(failures(worker.errors()), encrypted + QStringLiteral(" → ") + cvn::pdf::texts::ENCRYPTED);

        const cvn::pdf::PdfSession& session = worker.session();
        QCOMPARE(session.sources.size(), 2);
        // Two pages come from a.pdf and at least one from the Word document, whose exact page
        // count depends on LibreOffice's layout.
        QVERIFY(session.pages.size() >= 3);
        const QString first = session.pages[0].source;
        QCOMPARE(session.pages[1].source, first);
        QCOMPARE(session.paths.value(first), QFileInfo(a).canonicalFilePath());
        const QString second = session.pages[2].source;
        QVERIFY(second != first);
        for (qsizetype i = 2; i < session.pages.size(); ++i)
            QCOMPARE(session.pages[i].source, second);
        // The session records Report.DOCX, the link's target, and not b.docx, the path that was
        // passed in.
        QCOMPARE(session.paths.value(second), QFileInfo(report).canonicalFilePath());
        // The stored source is the converted PDF; the bytes of a .docx, which is a ZIP archive,
        // would start with "PK".
        QVERIFY(session.sources.value(second).startsWith("%PDF"));
    }

    void a_file_of_another_kind_is_read_as_pdf()
    {
        TempTree tree;
        const QString text = tree.make_file("notes.txt", "plain words, no PDF");
        ImportWorker worker({text});
        const Run result = run(worker);
        QVERIFY(result.end.succeeded());
        // The text has a placeholder for an object number. No object is to blame here, so it is
        // filled with nothing.
        QCOMPARE(failures(worker.errors()), text + QStringLiteral(" → ") + cvn::pdf::texts::UNREADABLE.arg(QString()));
        QVERIFY(worker.session().pages.isEmpty());
    }

    void a_missing_office_application_is_named_for_folivo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("message");
        QTest::newRow("Word") << "memo.docx" << "writer"
                              << "LibreOffice Writer is required to open this document in Folivo.";
        QTest::newRow("old Excel") << "sheet.xls" << "calc"
                                   << "LibreOffice Calc is required to open this document in Folivo.";
        QTest::newRow("PowerPoint") << "deck.PPTX" << "impress"
                                    << "LibreOffice Impress is required to open this document in Folivo.";
    }
    void a_missing_office_application_is_named_for_folivo()
    {
        QFETCH(QString, name);
        QFETCH(QString, module);
        QFETCH(QString, message);
        // The install gets every module but the one the row needs: for memo.docx it has calc and
        // impress, so Writer is the one reported.
        QStringList others{QStringLiteral("writer"), QStringLiteral("calc"), QStringLiteral("impress")};
        others.removeAll(module);
        SofficeStandIn stand_in(cvn::test::STAND_IN_WRITES_PDF, others);
        TempTree tree;
        // The content is no real Office document, so the needed application has to be chosen from
        // the suffix, in either case: deck.PPTX needs Impress.
        const QString document = tree.make_file(name, "office bytes");
        ImportWorker worker({document}, std::nullopt, false, converter_of(stand_in));
        const Run result = run(worker);
        QVERIFY(result.end.succeeded());
        QCOMPARE(failures(worker.errors()), document + QStringLiteral(" → ") + message);
        // Without recorded arguments the program was not launched: the missing module is noticed
        // beforehand.
        QCOMPARE(stand_in.arguments(), QString());
    }

    void a_signed_pdf_is_refused_unless_allowed()
    {
        TempTree tree;
        const QString path = tree.make_file("signed.pdf", signed_pdf());
        ImportWorker refused({path});
        QVERIFY(run(refused).end.succeeded());
        // The message is the bare code SIGNED_PDF and not a sentence, so this exact spelling is
        // what callers get.
        QCOMPARE(failures(refused.errors()), path + QStringLiteral(" → SIGNED_PDF"));
        QVERIFY(refused.session().pages.isEmpty());

        // The third argument lets signed files in. The session then carries the `signed_` mark, so
        // the fact is not lost.
        ImportWorker allowed({path}, std::nullopt, true);
        QVERIFY(run(allowed).end.succeeded());
        QCOMPARE(failures(allowed.errors()), QString());
        QCOMPARE(allowed.session().pages.size(), 1);
        QVERIFY(allowed.session().signed_);
    }

    void the_page_selection_applies_to_every_path()
    {
        TempTree tree;
        const QString a = tree.make_file("a.pdf", cvn::test::simple_pdf(3));
        const QString b = tree.make_file("b.pdf", cvn::test::simple_pdf(2));
        // Indexes count from zero and their order is kept. The three pages of a.pdf give pages 2
        // and 0; b.pdf has no index 2, so it is refused whole, and its valid page 0 is not added
        // either.
        ImportWorker worker({a, b}, QList<int>{2, 0});
        QVERIFY(run(worker).end.succeeded());
        QCOMPARE(failures(worker.errors()), b + QStringLiteral(" → ") + cvn::pdf::texts::BAD_SELECTION);
        QCOMPARE(worker.session().pages.size(), 2);
        QCOMPARE(worker.session().pages[0].index, 2);
        QCOMPARE(worker.session().pages[1].index, 0);
    }

    // Each of these once blocked the import thread (a pipe waits for a
    // writer), grew without end (a device) or was read whole (a huge file).
    void paths_that_are_not_regular_files_fail_at_once()
    {
        TempTree tree;
        const QString pipe = tree.path("x.pdf");
        // Opening a pipe for reading blocks until someone opens it for writing, and nobody does
        // here. The kind of file must therefore be checked before a plain open.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString office_pipe = tree.path("x.docx");
        QCOMPARE(::mkfifo(QFile::encodeName(office_pipe).constData(), 0600), 0);
        const QString folder = tree.make_folder("folder/x.pdf");
        const QString device = tree.path("z.pdf");
        // The link has a harmless name but leads to a device that yields zero bytes forever, so
        // the check has to look at the target.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), device));
        const QString huge = tree.make_file("huge.pdf");
        // One byte over the limit is enough to be refused. Resizing sets the length without
        // writing the content out.
        QVERIFY(QFile(huge).resize(cvn::pdf::MAX_SOURCE_BYTES + 1));
        const QString gone = tree.path("gone.pdf");
        const QString good = tree.make_file("good.pdf", cvn::test::simple_pdf(1));

        SofficeStandIn stand_in(cvn::test::STAND_IN_WRITES_PDF);
        ImportWorker worker({pipe, office_pipe, folder, device, huge, gone, good}, std::nullopt, false,
                            converter_of(stand_in));
        QElapsedTimer clock;
        clock.start();
        const Run result = run(worker, 20'000);
        QCOMPARE(result.ends, 1);
        // The run may take 20 seconds but must finish within 10, so a read that blocks for a while
        // and then recovers fails as well.
        QVERIFY2(clock.elapsed() < 10'000, "a read waited");
        const QString not_a_file = QStringLiteral(" → ") + cvn::pdf::texts::NOT_A_FILE;
        QCOMPARE(failures(worker.errors()),
                 QStringList({pipe + not_a_file, office_pipe + not_a_file, folder + not_a_file, device + not_a_file,
                              huge + QStringLiteral(" → ") + cvn::pdf::texts::TOO_LARGE,
                              gone + QStringLiteral(" → No such file or directory: '") + gone + '\''})
                     .join('\n'));
        // The good file comes last, so its page proves that none of the six failures before it
        // ended the batch.
        QCOMPARE(worker.session().pages.size(), 1);
        QCOMPARE(worker.session().paths.first(), QFileInfo(good).canonicalFilePath());
        QCOMPARE(stand_in.arguments(), QString());
    }

    // A LibreOffice that never ends holds neither the cancel nor the
    // worker's destruction: its whole group is killed within moments.
    void a_cancel_ends_a_hanging_office_export_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("worker destroyed") << true;
    }
    void a_cancel_ends_a_hanging_office_export()
    {
        QFETCH(bool, destroyed);
        // The script records its process id, then waits for a background sleep. Killing the shell
        // alone would leave the sleep running, which the group check at the end would notice. The
        // id names the group because the converter is expected to start the program as a group
        // leader.
        SofficeStandIn stand_in("echo $$ > \"$here/group\"; sleep 60 & wait");
        TempTree tree;
        auto worker = std::make_unique<ImportWorker>(QStringList{tree.make_file("slow.docx", "office bytes")},
                                                     std::nullopt, false, converter_of(stand_in));
        QSignalSpy ended(worker.get(), &ImportWorker::ended);
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(stand_in.tree.exists("program/group"), 20'000);
        const pid_t group = stand_in.tree.read("program/group").trimmed().toInt();
        // Without this check, the last one could pass for a group that had not been running at
        // all.
        QVERIFY(cvn::test::group_running(group));

        QElapsedTimer clock;
        clock.start();
        if (destroyed) {
            worker.reset();
        } else {
            worker->cancel();
            QVERIFY(ended.wait(3'000));
            // The end signal may come slightly before the thread finishes, so the thread is
            // awaited separately before its results are read.
            QVERIFY(worker->wait(1'000));
            const auto end = ended.first().first().value<cvn::JobEnd>();
            QVERIFY2(end.cancelled(), qPrintable(end.message()));
            QVERIFY(worker->session().pages.isEmpty());
            QVERIFY(worker->errors().isEmpty());
        }
        // Three seconds is far below the script's 60-second sleep, so the test cannot pass just
        // because the sleep ran out.
        QVERIFY2(clock.elapsed() < 3'000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!cvn::test::group_running(group));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
CVN_TEST_MAIN(TestImportWorker)
#include "tst_import_worker.moc"
