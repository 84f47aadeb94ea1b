// Damaged and hostile sources load or fail with a message: never a crash,
// a hang or unbounded memory.
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/raw_pdf.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include "cvn/pdf/library_failure.h"
#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/pdf_session.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <functional>

using namespace cvn::pdf;
using cvn::test::raw_pdf;
using Thrower = std::function<void()>;
Q_DECLARE_METATYPE(Thrower)

namespace {

const QByteArray CATALOG = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray LEAF = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

// The most a row may take, far above what a sane file needs.
constexpr qint64 ROW_LIMIT_MS = 60000;

// Latin-1 keeps every byte as it is.
QByteArray replaced(const QByteArray& bytes, const char* pattern, const char* replacement)
{
    return QString::fromLatin1(bytes).replace(QRegularExpression(pattern), replacement).toLatin1();
}

QByteArray with_object_streams()
{
    cvn::test::PdfBuilder builder;
    for (int i = 0; i < 3; ++i)
        builder.add_page();
    QPDFWriter writer(builder.pdf());
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    QByteArray bytes(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    return replaced(replaced(bytes, "/N \\d+", "/N 9999"), "/First \\d+", "/First 99999");
}

QByteArray wrong_xref_offsets()
{
    return replaced(cvn::test::simple_pdf(2), "\\d{10} 00000 n", "0000000042 00000 n");
}

QByteArray page_tree_deeper_than(int levels)
{
    QByteArrayList objects{CATALOG};
    for (int level = 0; level < levels; ++level)
        objects.append("<< /Type /Pages /Kids [" + QByteArray::number(level + 3) + " 0 R] /Count 1 >>");
    objects.append("<< /Type /Page /MediaBox [0 0 612 792] >>");
    return raw_pdf(objects);
}

QByteArray fields_nested(int levels)
{
    QByteArrayList objects{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", LEAF};
    for (int level = 0; level < levels; ++level)
        objects.append("<< /T (f) /Kids [" + QByteArray::number(level + 5) + " 0 R] >>");
    objects.append("<< /T (leaf) /FT /Tx >>");
    return raw_pdf(objects);
}

QByteArray page_listed(int times)
{
    QByteArray kids;
    for (int i = 0; i < times; ++i)
        kids += "3 0 R ";
    return raw_pdf({CATALOG, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(times) + " >>",
                    LEAF});
}

QByteArray random_bytes(bool with_header)
{
    QRandomGenerator random(18);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return with_header ? "%PDF-1.7\n" + bytes : bytes;
}

}  // namespace

class TestMalformedSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loads_or_fails_clearly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");  // empty: loading is fine, any clear message too
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("one byte") << QByteArray("%") << QString();
        QTest::newRow("cut at 200 bytes") << cvn::test::simple_pdf(2).left(200) << QString();
        QTest::newRow("wrong xref offsets") << wrong_xref_offsets() << QStringLiteral("ok");
        QTest::newRow("object stream with wrong /N and /First") << with_object_streams() << QString();
        QTest::newRow("count far past its one kid")
            << raw_pdf({CATALOG, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", LEAF})
            << QStringLiteral("ok");
        QTest::newRow("one page listed 200,000 times") << page_listed(200000) << texts::DAMAGED_PAGE_TREE;
        QTest::newRow("page tree holding itself")
            << raw_pdf({CATALOG, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}) << texts::DAMAGED_PAGE_TREE;
        QTest::newRow("page tree holding itself through a child")
            << raw_pdf({CATALOG, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"})
            << texts::DAMAGED_PAGE_TREE;
        QTest::newRow("page tree 50,000 deep") << page_tree_deeper_than(50000) << texts::DAMAGED_PAGE_TREE;
        QTest::newRow("page tree 200 deep") << page_tree_deeper_than(200) << QStringLiteral("ok");
        QTest::newRow("fields nested 100,000 deep") << fields_nested(100000) << texts::FIELDS_TOO_DEEP;
        QTest::newRow("arrays nested 100,000 deep")
            << raw_pdf({"<< /Type /Catalog /Pages 2 0 R /Deep " + QByteArray(100000, '[') + QByteArray(100000, ']') +
                            " >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", LEAF})
            << QString();
        QTest::newRow("random bytes") << random_bytes(false) << QString();
        QTest::newRow("random bytes after a header") << random_bytes(true) << QString();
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
            session.add(path);
            result = QStringLiteral("ok");
            QVERIFY(!session.pages.isEmpty());
        } catch (const cvn::UserError& error) {
            result = error.message();
            QVERIFY(session.pages.isEmpty());
        }
        QVERIFY2(timer.elapsed() < ROW_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(!result.trimmed().isEmpty(), "a failure must say something");
        QVERIFY2(!result.contains("qpdf", Qt::CaseInsensitive) && !result.contains("::"), qPrintable(result));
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
        QTest::newRow("cut at 200 bytes") << cvn::test::simple_pdf(2).left(200) << unreadable;
        QTest::newRow("damaged xref, no trailer to recover")
            << replaced(replaced(cvn::test::simple_pdf(1), "trailer", "trXiler"), "xref", "xrXf") << unreadable;
        QTest::newRow("random bytes after a header") << random_bytes(true) << unreadable;
        cvn::test::PdfBuilder builder;
        builder.add_page();
        QTest::newRow("encrypted, password unknown") << builder.encrypted_bytes("secret") << texts::ENCRYPTED;
        QTest::newRow("root that is no dictionary")
            << raw_pdf({"[1 2 3]", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", LEAF}) << unreadable;
    }

    void speaks_in_its_own_words()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        PdfSession session;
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
        QTest::addColumn<Thrower>("failure");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        const QString unreadable =
            QStringLiteral("This file could not be read as a PDF%1. It may be damaged or incomplete.");
        const QString unbuilt = QStringLiteral("Could not build the new PDF%1. A source PDF may be damaged.");
        QTest::newRow("damaged object")
            << Thrower([] { throw QPDFExc(qpdf_e_damaged_pdf, "source", "object 12 0", 345, "expected n n obj"); })
            << int(PdfStep::reading) << unreadable.arg(" (object 12)");
        QTest::newRow("damaged file, no object named")
            << Thrower([] { throw QPDFExc(qpdf_e_damaged_pdf, "source", "", 0, "unable to find trailer dictionary"); })
            << int(PdfStep::reading) << unreadable.arg("");
        QTest::newRow("copy of an inline object")
            << Thrower([] { throw std::logic_error("QPDF::copyForeign called with direct object handle"); })
            << int(PdfStep::building) << unbuilt.arg("");
        QTest::newRow("type error on a named object")
            << Thrower([] {
                   throw std::runtime_error("source, object 4 0 -> dictionary key /DR: operation for dictionary "
                                            "attempted on object of type null");
               })
            << int(PdfStep::building) << unbuilt.arg(" (object 4)");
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
            QFAIL("the row must throw");
        } catch (const std::exception& error) {
            const cvn::OperationError worded = library_failure(error, PdfStep(step));
            QCOMPARE(worded.message(), expected);
        }
    }
};

CVN_TEST_MAIN(TestMalformedSources)
#include "tst_malformed_sources.moc"
