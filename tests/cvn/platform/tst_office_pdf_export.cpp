// The Office export judged through a stand-in for soffice that does on demand
// what LibreOffice will not: fail loudly or silently, write nothing, crash,
// hang with a child of its own.
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/office_pdf_export.h"
#include "support/fixtures/live_processes.h"
#include "support/fixtures/soffice_stand_in.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

using cvn::platform::LibreOfficeConverter;
using cvn::platform::LibreOfficeInstall;
using cvn::platform::OfficeApplication;
using cvn::platform::OfficeUnavailableError;
using cvn::test::STAND_IN_WRITES_PDF;
using cvn::test::SofficeStandIn;

namespace {

// Kept short because the timeout test has to sit through it; the same constant builds the message
// that test expects.
constexpr int TEST_TIME_LIMIT_SECONDS = 2;

// Lets exceptions through, for the tests that check their type. export_failure() below wraps it
// for those that compare only the message.
void export_pdf(const QString& source, const QString& destination, OfficeApplication application,
                const cvn::platform::OfficeConverter& converter)
{
    cvn::platform::export_office_pdf(source, destination, application,
                                     cvn::platform::OfficeExportPurpose::conversion, converter);
}

// The export's message, or empty on success.
QString export_failure(SofficeStandIn& stand_in, const QString& source_name,
                       OfficeApplication application = OfficeApplication::writer)
{
    const QString source = stand_in.tree.make_file(QStringLiteral("sources/") + source_name, "document");
    const LibreOfficeConverter converter(stand_in.install, {TEST_TIME_LIMIT_SECONDS, TEST_TIME_LIMIT_SECONDS});
    try {
        export_pdf(source, stand_in.tree.path(QStringLiteral("out.pdf")), application, converter);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

}  // namespace

class TestOfficePdfExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unavailable_is_typed()
    {
        SofficeStandIn stand_in(STAND_IN_WRITES_PDF, {});
        const QString source = stand_in.tree.make_file(QStringLiteral("a.docx"), "x");
        const LibreOfficeConverter converter(stand_in.install);
        try {
            export_pdf(source, stand_in.tree.path(QStringLiteral("o.pdf")), OfficeApplication::writer, converter);
            QFAIL("exported without Writer");
        } catch (const OfficeUnavailableError& error) {
            QCOMPARE(error.application(), cvn::platform::OfficeApplication::writer);
        }
        // A copy, so that only the program path differs from the install used above.
        LibreOfficeInstall no_program = stand_in.install;
        no_program.program = stand_in.tree.path(QStringLiteral("missing/soffice"));
        // Writer is put in place first, leaving the program as the only missing part. Otherwise
        // the exception could have the same cause as in the first half.
        stand_in.tree.make_file(QStringLiteral("install/share/.registry/writer.xcd"), "<xcd/>");
        const LibreOfficeConverter without_program(no_program);
        QVERIFY_THROWS_EXCEPTION(OfficeUnavailableError,
                                 export_pdf(source, stand_in.tree.path(QStringLiteral("o.pdf")),
                                            OfficeApplication::writer, without_program));
    }

    void judges_the_run_in_order_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Both streams carry text, and stderr wins: "out" is ignored and " boom \n" is trimmed to
        // "boom".
        QTest::newRow("stderr, trimmed") << QByteArray("echo out; printf ' boom \\n' >&2; exit 1") << "boom";
        QTest::newRow("stdout when stderr is empty") << QByteArray("printf ' said this \\n'; exit 3") << "said this";
        QTest::newRow("both empty") << QByteArray("exit 1") << "LibreOffice PDF export failed";
        // The shell's ":" with a redirection creates an empty file, which must count the same as
        // no file at all, although the exit code is 0.
        QTest::newRow("exit 0, empty file") << QByteArray(": > \"$outdir/document.pdf\"; exit 0")
                                            << "LibreOffice Writer did not create a PDF. Check that it can open this "
                                               "file and export to PDF.";
        QTest::newRow("exit 0, no file") << QByteArray("exit 0")
                                         << "LibreOffice Writer did not create a PDF. Check that it can open this "
                                            "file and export to PDF.";
        // The exit code is judged before the output: a PDF exists, but exit 2 still makes this a
        // failure with the text from stderr.
        QTest::newRow("failure beats a written PDF") << QByteArray(STAND_IN_WRITES_PDF) + "; echo broke >&2; exit 2" << "broke";
        // $$ is the shell's own pid, so it dies by a signal after writing the PDF. It printed
        // nothing, so the general message is expected.
        QTest::newRow("killed by a signal") << QByteArray(STAND_IN_WRITES_PDF) + "; kill -KILL $$" << "LibreOffice PDF export failed";
        QTest::newRow("written") << QByteArray(STAND_IN_WRITES_PDF) << "";
    }
    void judges_the_run_in_order()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        SofficeStandIn stand_in(body);
        QCOMPARE(export_failure(stand_in, QStringLiteral("a.docx")), message);
        // Proves that the message came from judging a run and not from a refusal before the
        // launch.
        QVERIFY2(!stand_in.arguments().isEmpty(), "the stand-in ran");
    }

    void runs_a_private_copy_with_a_fresh_profile()
    {
        SofficeStandIn stand_in(QByteArray(STAND_IN_WRITES_PDF)
                         + "\nfor a in \"$@\"; do case $a in -env:UserInstallation=file://*) "
                           "cp \"${a#-env:UserInstallation=file://}/user/registrymodifications.xcu\" \"$here/profile.xcu\";; esac; done");
        // The apostrophe and the space must not reach soffice: the last argument checked below is
        // named plain document.csv.
        QCOMPARE(export_failure(stand_in, QStringLiteral("Bob's report.csv"), OfficeApplication::calc), QString());
        const QStringList arguments = stand_in.arguments().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(arguments.mid(0, 3), (QStringList{"--headless", "--norestore", "--nolockcheck"}));
        // 44 and 34 are the character codes of the comma and the double quote, the separator and
        // the text delimiter of the CSV.
        QVERIFY(arguments.contains("--infilter=CSV:44,34,76,1"));
        QCOMPARE(QFileInfo(arguments.last()).fileName(), QStringLiteral("document.csv"));
        QVERIFY2(!arguments.last().contains(stand_in.tree.path()), "the original is never opened");
        const QByteArray profile = stand_in.tree.read(QStringLiteral("program/profile.xcu"));
        QVERIFY(profile.contains(R"(<prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value>)"));
        QVERIFY(profile.contains(R"(<prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value>)"));
        // The last argument is the private copy of the document, so its parent is the folder the
        // export made for this job.
        QVERIFY2(!QFileInfo::exists(QFileInfo(arguments.last()).path()), "the job's folder is gone");
    }

    void time_out_ends_the_whole_group()
    {
        // The shell starts a child, records its pid and waits. Killing the shell alone would leave
        // the sleep running for its 120 seconds, which is what the last check would notice.
        SofficeStandIn stand_in("sleep 120 & echo $! > \"$here/child\"; wait");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(export_failure(stand_in, QStringLiteral("slow.docx")),
                 QStringLiteral("LibreOffice PDF export timed out after %1 seconds.").arg(TEST_TIME_LIMIT_SECONDS));
        // Well above the 2 second limit to allow for a slow machine, yet far below 120, so an
        // export that waited for the child would fail here.
        QVERIFY(clock.elapsed() < 20'000);
        // An empty file converts to 0, which the next check rejects before the pid is used.
        const qint64 child = stand_in.tree.read(QStringLiteral("program/child")).trimmed().toLongLong();
        QVERIFY(child > 0);
        QTRY_VERIFY2(!cvn::test::process_running(static_cast<pid_t>(child)), "the stand-in's child was killed with it");
    }

    // Set while the suite runs, or before it starts: the export ends at
    // once, typed as cancelled, its group gone; never started, nothing runs.
    void a_cancel_ends_the_whole_group_at_once_data()
    {
        QTest::addColumn<bool>("before");
        QTest::newRow("while it runs") << false;
        QTest::newRow("before it starts") << true;
    }
    void a_cancel_ends_the_whole_group_at_once()
    {
        QFETCH(bool, before);
        SofficeStandIn stand_in("sleep 120 & echo $! > \"$here/child\"; wait");
        const QString source = stand_in.tree.make_file(QStringLiteral("sources/slow.docx"), "document");
        // No short limits are passed here, so that the cancel, not the test's 2 second timeout, is
        // what ends the run.
        const LibreOfficeConverter converter(stand_in.install);
        // Written by the canceller thread while the export reads it. It is declared before the
        // thread and outlives it, as the thread is joined below.
        std::atomic_bool cancelled = before;
        std::thread canceller;
        if (!before) {
            canceller = std::thread([&] {
                // Waits until the child's pid file exists, so the cancel hits a running group.
                // After 2000 rounds of 10 ms, about 20 seconds, the flag is set anyway, so the
                // export is still told to stop.
                for (int tries = 0; tries < 2000 && !stand_in.tree.exists(QStringLiteral("program/child")); ++tries)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                cancelled = true;
            });
        }
        QElapsedTimer clock;
        clock.start();
        // Stays false if the export succeeds or fails in some other way, so only the cancelled
        // type passes.
        bool typed = false;
        try {
            cvn::platform::export_office_pdf(source, stand_in.tree.path(QStringLiteral("out.pdf")),
                                             OfficeApplication::writer, cvn::platform::OfficeExportPurpose::conversion,
                                             converter, &cancelled);
        } catch (const cvn::CancelledError&) {
            typed = true;
        } catch (const std::exception&) {
        }
        // Taken before the join, so it covers the export alone, including the wait for the child
        // to appear.
        const qint64 elapsed = clock.elapsed();
        // Must come before the checks, which return from the test when they fail: destroying a
        // thread that is still joinable ends the whole program.
        if (canceller.joinable())
            canceller.join();
        QVERIFY(typed);
        if (before) {
            QCOMPARE(stand_in.arguments(), QString());
            return;
        }
        QVERIFY2(elapsed < 3'000, qPrintable(QString::number(elapsed)));
        const qint64 child = stand_in.tree.read(QStringLiteral("program/child")).trimmed().toLongLong();
        QVERIFY(child > 0);
        QTRY_VERIFY2(!cvn::test::process_running(static_cast<pid_t>(child)), "the stand-in's child was killed with it");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it is included
// right after.
CVN_TEST_MAIN(TestOfficePdfExport)
#include "tst_office_pdf_export.moc"
