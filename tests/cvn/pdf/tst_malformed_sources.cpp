// Damaged and hostile sources load or fail with a message: never a crash,
// a hang or unbounded memory.
#include "support/fixtures/malformed_pdfs.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/raw_pdf.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include "cvn/pdf/library_failure.h"
#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/pdf_session.h"

#include <qpdf/QPDFExc.hh>

#include <QElapsedTimer>

#include <functional>

using namespace cvn::pdf;
using cvn::test::random_bytes;
using cvn::test::raw_pdf;
using cvn::test::replaced;
using Thrower = std::function<void()>;
// Registers the function type with Qt's meta-type system so that it can be a test data column. The
// macro must stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Thrower)

namespace {

// The most a row may take, far above what a sane file needs.
constexpr qint64 ROW_LIMIT_MS = 60000;

}  // namespace

// Three tables go from broad to narrow: whole files that may load or fail, files that must fail
// with one exact text, and the wording function alone, fed with hand-made exceptions.
class TestMalformedSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loads_or_fails_clearly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");  // empty: loading is fine, any clear message too
        for (const cvn::test::MalformedPdf& row : cvn::test::malformed_pdfs())
            QTest::newRow(row.name) << row.bytes << row.expected;
    }

    void loads_or_fails_clearly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        const QString path = tree.make_file("source.pdf", bytes);
        PdfSession session;
        QElapsedTimer timer;
        timer.start();
        QString result;
        try {
            // Success must leave pages and failure must leave none, so a half-loaded session fails
            // either way. Other exception types are not caught here and so cannot pass as a clear
            // message.
            session.add(path);
            result = QStringLiteral("ok");
            QVERIFY(!session.pages.isEmpty());
        } catch (const cvn::UserError& error) {
            result = error.message();
            QVERIFY(session.pages.isEmpty());
        }
        QVERIFY2(timer.elapsed() < ROW_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(!result.trimmed().isEmpty(), "a failure must say something");
        // Library names and C++ scopes such as "QPDF::copyForeign" must not leak into what the
        // user reads.
        QVERIFY2(!result.contains("qpdf", Qt::CaseInsensitive) && !result.contains("::"), qPrintable(result));
        // A row that has to load can expect "ok", since that is the result set after a successful
        // add.
        if (!expected.isEmpty())
            QCOMPARE(result, expected);
    }

    // Failures inside the PDF library are told in the program's words, with
    // only the object number the library names.
    void speaks_in_its_own_words_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QString unreadable =
            QStringLiteral("This file could not be read as a PDF. It may be damaged or incomplete.");
        // The cut drops the end of the file, where the cross-reference table and the trailer are,
        // so the page objects cannot be found through them.
        QTest::newRow("cut at 200 bytes") << cvn::test::simple_pdf(2).left(200) << unreadable;
        // Both replacements keep the word's length, so all byte offsets still hold and just the
        // keywords are gone, including the trailer that a recovery scan would look for.
        QTest::newRow("damaged xref, no trailer to recover")
            << replaced(replaced(cvn::test::simple_pdf(1), "trailer", "trXiler"), "xref", "xrXf") << unreadable;
        QTest::newRow("random bytes after a header") << random_bytes(true) << unreadable;
        cvn::test::PdfBuilder builder;
        builder.add_page();
        QTest::newRow("encrypted, password unknown") << builder.encrypted_bytes("secret") << texts::ENCRYPTED;
        // Objects are numbered from 1 in list order, so the array becomes the root, while the page
        // tree in objects 2 and 3 is sound. The root alone causes the failure.
        QTest::newRow("root that is no dictionary")
            << raw_pdf({"[1 2 3]", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})
            << unreadable;
    }

    void speaks_in_its_own_words()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        PdfSession session;
        // Stays empty if the file loads after all, and the comparison then fails because every row
        // expects a text.
        QString message;
        try {
            session.add(tree.make_file("source.pdf", bytes));
        } catch (const cvn::UserError& error) {
            message = error.message();
        }
        QCOMPARE(message, expected);
    }

    void words_library_failures_data()
    {
        // The rows hold functions and not exceptions, so each one throws inside the test's own try
        // block and keeps its exact type.
        QTest::addColumn<Thrower>("failure");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        // The placeholder takes either nothing or " (object 12)" with its leading space, so the
        // sentence reads well both ways.
        const QString unreadable =
            QStringLiteral("This file could not be read as a PDF%1. It may be damaged or incomplete.");
        const QString unbuilt = QStringLiteral("Could not build the new PDF%1. A source PDF may be damaged.");
        // From "object 12 0" just the 12 reaches the user; the generation number, the offset 345
        // and the library's wording are dropped.
        QTest::newRow("damaged object")
            << Thrower([] { throw QPDFExc(qpdf_e_damaged_pdf, "source", "object 12 0", 345, "expected n n obj"); })
            << int(PdfStep::reading) << unreadable.arg(" (object 12)");
        QTest::newRow("damaged file, no object named")
            << Thrower([] { throw QPDFExc(qpdf_e_damaged_pdf, "source", "", 0, "unable to find trailer dictionary"); })
            << int(PdfStep::reading) << unreadable.arg("");
        QTest::newRow("copy of an inline object")
            << Thrower([] { throw std::logic_error("QPDF::copyForeign called with direct object handle"); })
            << int(PdfStep::building) << unbuilt.arg("");
        // This exception has no separate field for the object, so the 4 has to be found in the
        // message text. The key /DR is left out of the result.
        QTest::newRow("type error on a named object")
            << Thrower([] {
                   throw std::runtime_error("source, object 4 0 -> dictionary key /DR: operation for dictionary "
                                            "attempted on object of type null");
               })
            << int(PdfStep::building) << unbuilt.arg(" (object 4)");
        // Running out of memory is no sign of a damaged file, so it gets its own text for each
        // step.
        QTest::newRow("out of memory while reading")
            << Thrower([] { throw std::bad_alloc(); }) << int(PdfStep::reading)
            << QStringLiteral("There is not enough memory to read this PDF.");
        QTest::newRow("out of memory while building")
            << Thrower([] { throw std::bad_alloc(); }) << int(PdfStep::building)
            << QStringLiteral("There is not enough memory to build the new PDF.");
    }

    void words_library_failures()
    {
        QFETCH(Thrower, failure);
        QFETCH(int, step);
        QFETCH(QString, expected);
        try {
            failure();
            // QFAIL records the failure and returns from the test, so a row that does not throw is
            // not mistaken for a worded one.
            QFAIL("the row must throw");
        } catch (const std::exception& error) {
            // Catching by reference keeps the real type, so `library_failure` can still tell a
            // QPDFExc or bad_alloc from other exceptions. The step travels as an int and is cast
            // back here.
            const cvn::OperationError worded = library_failure(error, PdfStep(step));
            QCOMPARE(worded.message(), expected);
        }
    }
};

CVN_TEST_MAIN(TestMalformedSources)
#include "tst_malformed_sources.moc"
