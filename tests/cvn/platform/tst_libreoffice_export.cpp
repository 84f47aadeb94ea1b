// The Office export through the installed LibreOffice: every format Shiftly
// sends it, hostile documents, and a soffice that hangs or crashes.
#include "cvn/file_suffix.h"
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/office_pdf_export.h"
#include "support/fixtures/live_processes.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/loopback_http_server.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent>

#include <atomic>
#include <csignal>
#include <unistd.h>

using cvn::platform::OfficeApplication;

namespace {

// Empty on success, else the export's message. Writer unless told otherwise,
// as for the flat ODF text (".fodt") documents.
QString export_failure(const QString& source, const QString& destination,
                       OfficeApplication application = OfficeApplication::writer,
                       const cvn::platform::OfficeConverter* converter = nullptr)
{
    // Failures become plain text here, so a worker thread started with QtConcurrent::run hands
    // back a string that the test thread can compare, with no exception having to cross the
    // future.
    try {
        cvn::platform::export_office_pdf(source, destination, application,
                                         cvn::platform::OfficeExportPurpose::conversion,
                                         converter ? *converter : *cvn::platform::default_office_converter());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Enough pages that soffice.bin is still at work when the test reaches it.
const QByteArray LONG_BODY = QByteArray("<text:p>Filler paragraph that keeps the layout busy.</text:p>").repeated(40'000);

// Polls for up to 3000 rounds with a 10 ms pause, so about 30 seconds plus the time the scans
// take, and returns the first match or -1. Callers must check for a positive result before
// signalling: kill() with a pid of -1 reaches every process the caller may signal.
qint64 wait_for_office_bin()
{
    for (int tries = 0; tries < 3000; ++tries) {
        for (const cvn::test::LiveProcess& process : cvn::test::office_processes()) {
            // Matching the end of the command skips a launcher that is merely called soffice.
            if (process.command.endsWith("soffice.bin"))
                return process.pid;
        }
        QThread::msleep(10);
    }
    return -1;
}

}  // namespace

// Lets QTest store the enum in a data column and QFETCH read it back. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(cvn::platform::OfficeApplication)

class TestLibreOfficeExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot first, then calls exports_every_format() once for each row.
    void exports_every_format_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<OfficeApplication>("application");
        QTest::addColumn<QString>("words");
        QTest::newRow("docx") << ".docx" << OfficeApplication::writer << cvn::test::WRITER_WORDS;
        QTest::newRow("odt") << ".odt" << OfficeApplication::writer << cvn::test::WRITER_WORDS;
        QTest::newRow("rtf") << ".rtf" << OfficeApplication::writer << cvn::test::WRITER_WORDS;
        QTest::newRow("xlsx") << ".xlsx" << OfficeApplication::calc << cvn::test::CALC_WORDS;
        QTest::newRow("pptx") << ".pptx" << OfficeApplication::impress << cvn::test::IMPRESS_WORDS;
        QTest::newRow("odp") << ".odp" << OfficeApplication::impress << cvn::test::IMPRESS_WORDS;
    }
    void exports_every_format()
    {
        QFETCH(QString, suffix);
        QFETCH(OfficeApplication, application);
        QFETCH(QString, words);
        cvn::test::TempTree tree;
        // The suffix is upper-cased, so ".docx" gives "Doc.DOCX": the export has to recognise a
        // format whatever its case. The fixture itself is still looked up by the lower-case
        // suffix.
        const QString source = tree.path("Doc") + suffix.toUpper();
        QVERIFY(QFile::copy(cvn::test::office_fixture(suffix), source));
        const QString pdf = tree.path("out.pdf");
        QCOMPARE(export_failure(source, pdf, application), QString());
        QCOMPARE(cvn::test::pdf_check_failure(pdf), QString());
        QVERIFY2(cvn::test::pdf_text(pdf).contains(words), qPrintable(cvn::test::pdf_text(pdf)));
        // Exactly the source copy and out.pdf may remain. Hidden files are counted too, so a
        // leftover dot file beside the document would make it three.
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void csv_is_read_as_comma_separated_utf8()
    {
        cvn::test::TempTree tree;
        // Each value tests one rule. Without quote handling, "Smith, J" would split at its comma
        // into two cells; in a single-byte charset, the two UTF-8 bytes of "ä" or "ü" would show
        // as two wrong characters.
        const QString csv = tree.make_file("t.csv", "Name,Städte\n\"Smith, J\",Zürich\n");
        QCOMPARE(export_failure(csv, tree.path("t.pdf"), OfficeApplication::calc), QString());
        const QString text = cvn::test::pdf_text(tree.path("t.pdf"));
        QVERIFY2(text.contains("Städte") && text.contains("Smith, J") && text.contains("Zürich"), qPrintable(text));
    }

    void two_exports_at_once_succeed()
    {
        cvn::test::TempTree tree;
        const QString a = tree.make_file("a.fodt", cvn::test::flat_text_document("first export"));
        const QString b = tree.make_file("b.fodt", cvn::test::flat_text_document("second export"));
        // Both exports are started before either result is awaited, so they can overlap. The
        // lambdas capture by reference, and result() blocks until its run has ended, so the PDFs
        // below are read only when finished.
        QFuture<QString> first = QtConcurrent::run([&] { return export_failure(a, tree.path("a.pdf")); });
        QFuture<QString> second = QtConcurrent::run([&] { return export_failure(b, tree.path("b.pdf")); });
        QCOMPARE(first.result(), QString());
        QCOMPARE(second.result(), QString());
        // The texts differ so that an export which picked up the other one's document or output
        // would be noticed.
        QVERIFY(cvn::test::pdf_text(tree.path("a.pdf")).contains("first export"));
        QVERIFY(cvn::test::pdf_text(tree.path("b.pdf")).contains("second export"));
    }

    void a_load_macro_never_runs()
    {
        cvn::test::TempTree tree;
        // The macro's only trace is this file. Its absence means something only because the
        // exported text is checked first, which shows that the document was really loaded.
        const QString marker = tree.path("macro-ran");
        const QByteArray head = cvn::test::load_macro_writing(marker);
        const QString source = tree.make_file("macro.fodt", cvn::test::flat_text_document("with a macro", {}, head));
        QCOMPARE(export_failure(source, tree.path("m.pdf")), QString());
        QVERIFY(cvn::test::pdf_text(tree.path("m.pdf")).contains("with a macro"));
        QVERIFY2(!QFile::exists(marker), "the load macro ran");
    }

    void a_linked_image_is_never_fetched()
    {
        cvn::test::LoopbackHttpServer server;
        // Atomic because the server handles requests on threads of its own while the test reads
        // the count.
        std::atomic<int> requests = 0;
        // The pattern matches any path, so a GET for something other than the picture would be
        // counted as well.
        server.routes().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("not an image", "image/png");
        });
        server.start();
        cvn::test::TempTree tree;
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/picture.png";
        const QByteArray frame = cvn::test::linked_image(url);
        const QString source = tree.make_file("linked.fodt", cvn::test::flat_text_document("with a link", frame));
        QCOMPARE(export_failure(source, tree.path("l.pdf")), QString());
        QVERIFY(cvn::test::pdf_text(tree.path("l.pdf")).contains("with a link"));
        QCOMPARE(requests.load(), 0);
    }

    void a_truncated_docx_fails_clearly()
    {
        cvn::test::TempTree tree;
        QFile fixture(cvn::test::office_fixture(".docx"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // A .docx is a ZIP archive with its directory at the end, so the first half lacks it: a
        // fixture of 10,000 bytes would be cut to 5,000.
        const QString source = tree.make_file("cut.docx", fixture.readAll().left(static_cast<int>(fixture.size() / 2)));
        // LibreOffice cannot load it and writes no PDF: one failure, no file.
        QCOMPARE(export_failure(source, tree.path("cut.pdf")),
                 QStringLiteral("LibreOffice Writer did not create a PDF. Check that it can open this file and export to PDF."));
        QVERIFY(!QFile::exists(tree.path("cut.pdf")));
    }

    void a_stopped_soffice_times_out_and_its_group_is_gone()
    {
        cvn::test::TempTree tree;
        const QString source = tree.make_file("slow.fodt", cvn::test::flat_text_document("stopped", LONG_BODY));
        // The limits are set here instead of relying on the default converter, because the
        // expected message names the 20 seconds.
        const cvn::platform::LibreOfficeConverter converter(cvn::platform::LibreOfficeInstall::debian(), {20, 20});
        QFuture<QString> result = QtConcurrent::run(
            [&] { return export_failure(source, tree.path("s.pdf"), OfficeApplication::writer, &converter); });
        const qint64 office = wait_for_office_bin();
        QVERIFY(office > 0);
        const pid_t group = ::getpgid(static_cast<pid_t>(office));
        // The signal below goes to a whole process group. If soffice shared the test's own group,
        // the test would stop itself.
        QVERIFY(group > 0 && group != ::getpgrp());
        // SIGSTOP cannot be caught or ignored, so the group neither finishes nor exits and only
        // the time limit can end the export. A negative pid addresses the group.
        QCOMPARE(::kill(-group, SIGSTOP), 0);
        QCOMPARE(result.result(), QStringLiteral("LibreOffice PDF export timed out after 20 seconds."));
        // Retried for a while, since killed processes may take a moment to vanish from the process
        // table.
        QTRY_VERIFY(!cvn::test::group_running(group));
    }

    void a_crashed_soffice_fails()
    {
        cvn::test::TempTree tree;
        const QString source = tree.make_file("crash.fodt", cvn::test::flat_text_document("crashing", LONG_BODY));
        QFuture<QString> result = QtConcurrent::run([&] { return export_failure(source, tree.path("c.pdf")); });
        const qint64 office = wait_for_office_bin();
        QVERIFY(office > 0);
        // Read before the crash, because the group can no longer be looked up through a process
        // that is gone.
        const pid_t group = ::getpgid(static_cast<pid_t>(office));
        // Only soffice.bin gets the signal, not its group, so whatever else belongs to the group
        // has to be cleaned up by the export, as the last check demands.
        QCOMPARE(::kill(static_cast<pid_t>(office), SIGSEGV), 0);
        const QString message = result.result();
        // Any message will do; what matters is that a crash is not reported as success.
        QVERIFY2(!message.isEmpty(), "a crashed export passed");
        QTRY_VERIFY(!cvn::test::group_running(group));
    }
};

CVN_TEST_MAIN(TestLibreOfficeExport)
#include "tst_libreoffice_export.moc"
