// The Office export judged through a stand-in for soffice that does on demand
// what LibreOffice will not: fail loudly or silently, write nothing, crash,
// hang with a child of its own.
#include "cvn/file_suffix.h"
#include "cvn/platform/libreoffice_converter.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_studio.h"
#include "support/fixtures/live_processes.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>
#include <QFileInfo>

using cvn::platform::LibreOfficeConverter;
using cvn::platform::LibreOfficeInstall;
using cvn::platform::OfficeUnavailableError;
using cvn::studios::DocumentConversionWorker;

namespace {

// Given to the converter for both of its limits and repeated in the expected time-out message. It
// is short because one test has to sit it out.
constexpr int TEST_TIME_LIMIT_SECONDS = 2;

// A fake install: the stand-in program and the named modules.
struct StandIn {
    cvn::test::TempTree tree;
    LibreOfficeInstall install;

    // The script saves its arguments, one per line, beside itself and only then runs the body, so
    // a body that fails at once still leaves proof that it was started. The body can use $here,
    // the script's folder, and $outdir.
    StandIn(const QByteArray& body, const QStringList& modules = {"writer", "calc", "impress"})
    {
        // The loop remembers the previous word: for "--outdir /tmp/x" it sees --outdir first, and
        // on the next word sets outdir to /tmp/x.
        const QByteArray script = "#!/bin/sh\n"
                                  "here=$(dirname \"$0\")\n"
                                  "printf '%s\\n' \"$@\" > \"$here/arguments\"\n"
                                  "prev=; for a in \"$@\"; do [ \"$prev\" = --outdir ] && outdir=$a; prev=$a; done\n"
                                  + body + "\n";
        install.program = tree.make_file(QStringLiteral("program/soffice"), script);
        // The file has to be executable by its owner, or the converter could not start it.
        QFile::setPermissions(install.program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        install.install_folder = tree.path(QStringLiteral("install"));
        // An application counts as installed when its .xcd file is in the registry folder. With
        // {"calc"} only calc.xcd is written, and Writer and Impress are missing.
        for (const QString& module : modules)
            tree.make_file(QStringLiteral("install/share/.registry/%1.xcd").arg(module), "<xcd/>");
    }

    // Empty means that the program was never started, since the script writes this file before it
    // does anything else.
    QString arguments() const { return tree.exists(QStringLiteral("program/arguments")) ? QString::fromUtf8(tree.read(QStringLiteral("program/arguments"))) : QString(); }

    // The export's message, or empty on success.
    QString export_failure(const QString& source_name)
    {
        const QString source = tree.make_file(QStringLiteral("sources/") + source_name, "document");
        const LibreOfficeConverter converter(install, {TEST_TIME_LIMIT_SECONDS, TEST_TIME_LIMIT_SECONDS});
        try {
            // The export reports failure by throwing, and the text of the exception becomes the
            // result, so tests can compare messages directly.
            DocumentConversionWorker::_office_to_pdf(source, tree.path(QStringLiteral("out.pdf")),
                                                     cvn::file_suffix(source), false, &converter);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
};

// In a printf format "%%" stands for one percent sign, so the file begins with "%PDF-1.4". It is
// called document.pdf because the converter hands the program a copy named "document" plus the
// suffix.
constexpr char WRITES_PDF[] = "printf '%%PDF-1.4 stand-in' > \"$outdir/document.pdf\"";

}  // namespace

class TestOfficeExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The last row shows that the suffix is matched whatever its case.
    void picks_the_application_by_suffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("application");
        QTest::newRow("odp") << "deck.odp" << "impress" << "Impress";
        QTest::newRow("pptx") << "deck.pptx" << "impress" << "Impress";
        QTest::newRow("csv") << "table.csv" << "calc" << "Calc";
        QTest::newRow("xlsx") << "table.xlsx" << "calc" << "Calc";
        QTest::newRow("rtf") << "letter.rtf" << "writer" << "Writer";
        QTest::newRow("odt") << "letter.odt" << "writer" << "Writer";
        QTest::newRow("upper-case DOCX") << "LETTER.DOCX" << "writer" << "Writer";
    }
    void picks_the_application_by_suffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, module);
        QFETCH(QString, application);
        // Each row is tried from both sides. With only its own module present the export must
        // succeed, which shows that no other module is needed.
        StandIn only_it(WRITES_PDF, {module});
        QCOMPARE(only_it.export_failure(name), QString());

        QStringList others{"writer", "calc", "impress"};
        others.removeOne(module);
        // With the other two modules present it must fail. For "deck.odp" Writer and Calc are
        // there, and the message has to name Impress.
        StandIn without_it(WRITES_PDF, others);
        QCOMPARE(without_it.export_failure(name),
                 QStringLiteral("LibreOffice %1 is required for Office PDF export.").arg(application));
        // The saved arguments are missing only if the refusal came before the program was started.
        QVERIFY2(without_it.arguments().isEmpty(), "nothing runs without the application");
    }

    void unavailable_is_typed()
    {
        StandIn stand_in(WRITES_PDF, {});
        const QString source = stand_in.tree.make_file(QStringLiteral("a.docx"), "x");
        const LibreOfficeConverter converter(stand_in.install);
        try {
            // Callers can tell a missing application from a failed export by the exception's type,
            // and read from it which application is needed.
            DocumentConversionWorker::_office_to_pdf(source, stand_in.tree.path(QStringLiteral("o.pdf")), ".docx",
                                                     false, &converter);
            QFAIL("exported without Writer");
        } catch (const OfficeUnavailableError& error) {
            QCOMPARE(error.application(), cvn::platform::OfficeApplication::writer);
        }
        LibreOfficeInstall no_program = stand_in.install;
        // The second half turns the case round. The Writer module is added but the program path
        // leads nowhere, so the missing program is the only thing left that can raise the error.
        no_program.program = stand_in.tree.path(QStringLiteral("missing/soffice"));
        stand_in.tree.make_file(QStringLiteral("install/share/.registry/writer.xcd"), "<xcd/>");
        const LibreOfficeConverter without_program(no_program);
        QVERIFY_THROWS_EXCEPTION(OfficeUnavailableError,
                                 DocumentConversionWorker::_office_to_pdf(
                                     source, stand_in.tree.path(QStringLiteral("o.pdf")), ".docx", false, &without_program));
    }

    // The rows fix an order. A bad exit comes first and is explained by stderr, then stdout, then
    // a general message; only after exit 0 is the PDF looked at, and it has to exist and not be
    // empty.
    void judges_the_run_in_order_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Both streams carry text here, and the message has to be stderr's " boom " without its
        // spaces, not "out".
        QTest::newRow("stderr, trimmed") << QByteArray("echo out; printf ' boom \\n' >&2; exit 1") << "boom";
        QTest::newRow("stdout when stderr is empty") << QByteArray("printf ' said this \\n'; exit 3") << "said this";
        QTest::newRow("both empty") << QByteArray("exit 1") << "LibreOffice PDF export failed";
        QTest::newRow("exit 0, empty file") << QByteArray(": > \"$outdir/document.pdf\"; exit 0")
                                            << "LibreOffice Writer did not create a PDF. Check that it can open this "
                                               "file and export to PDF.";
        QTest::newRow("exit 0, no file") << QByteArray("exit 0")
                                         << "LibreOffice Writer did not create a PDF. Check that it can open this "
                                            "file and export to PDF.";
        // A PDF written before a bad exit may be incomplete, so the exit code wins over the file.
        QTest::newRow("failure beats a written PDF") << QByteArray(WRITES_PDF) + "; echo broke >&2; exit 2" << "broke";
        // $$ is the script's own process id, so it kills itself after writing the PDF. A death by
        // signal counts as a failure, and with nothing printed the general message is used.
        QTest::newRow("killed by a signal") << QByteArray(WRITES_PDF) + "; kill -KILL $$" << "LibreOffice PDF export failed";
        QTest::newRow("written") << QByteArray(WRITES_PDF) << "";
    }
    void judges_the_run_in_order()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        StandIn stand_in(body);
        QCOMPARE(stand_in.export_failure(QStringLiteral("a.docx")), message);
        // Shows that the message comes from judging a run and not from a refusal before one.
        QVERIFY2(!stand_in.arguments().isEmpty(), "the stand-in ran");
    }

    void runs_a_private_copy_with_a_fresh_profile()
    {
        StandIn stand_in(QByteArray(WRITES_PDF)
                         + "\nfor a in \"$@\"; do case $a in -env:UserInstallation=file://*) "
                           "cp \"${a#-env:UserInstallation=file://}/user/registrymodifications.xcu\" \"$here/profile.xcu\";; esac; done");
        QCOMPARE(stand_in.export_failure(QStringLiteral("Bob's report.csv")), QString());
        const QStringList arguments = stand_in.arguments().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(arguments.mid(0, 3), (QStringList{"--headless", "--norestore", "--nolockcheck"}));
        // This import filter goes with the .csv suffix of the source.
        QVERIFY(arguments.contains("--infilter=CSV:44,34,76,1"));
        // The last argument is the document. "Bob's report.csv" arrives as "document.csv", so
        // quotes and spaces in the user's file name never reach the program.
        QCOMPARE(QFileInfo(arguments.last()).fileName(), QStringLiteral("document.csv"));
        QVERIFY2(!arguments.last().contains(stand_in.tree.path()), "the original is never opened");
        // The copy was made during the run, so these macro settings were already in the profile
        // when the program started, which is when they have to be there.
        const QByteArray profile = stand_in.tree.read(QStringLiteral("program/profile.xcu"));
        QVERIFY(profile.contains(R"(<prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value>)"));
        QVERIFY(profile.contains(R"(<prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value>)"));
        QVERIFY2(!QFileInfo::exists(QFileInfo(arguments.last()).path()), "the job's folder is gone");
    }

    void time_out_ends_the_whole_group()
    {
        // The script starts a child that sleeps for two minutes, saves its process id and waits
        // for it. Ending only the shell would leave the child running.
        StandIn stand_in("sleep 120 & echo $! > \"$here/child\"; wait");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(stand_in.export_failure(QStringLiteral("slow.docx")),
                 QStringLiteral("LibreOffice PDF export timed out after %1 seconds.").arg(TEST_TIME_LIMIT_SECONDS));
        // The limit is 2 seconds and the child sleeps for 120, so a bound of 20 seconds allows for
        // a slow machine yet still fails if the export waits for the child.
        QVERIFY(clock.elapsed() < 20'000);
        const qint64 child = stand_in.tree.read(QStringLiteral("program/child")).trimmed().toLongLong();
        QVERIFY(child > 0);
        // A killed process can take a moment to disappear, so the check is repeated for a while
        // instead of being made once.
        QTRY_VERIFY2(!cvn::test::process_running(static_cast<pid_t>(child)), "the stand-in's child was killed with it");
    }
};

CVN_TEST_MAIN(TestOfficeExport)
#include "tst_office_export.moc"
