// The one suffix rule: from the last dot, in lower case, never from the dots a
// hidden name starts with, and only within the last path component.
#include "cvn/file_suffix.h"

#include "support/fixtures/test_main.h"

// Checks that file_suffix returns the lower-cased part of a path from its last dot on, the dot
// included. Dots at the start of a name do not begin a suffix, and dots in folder names are
// ignored. Without a suffix the result is empty.
class TestFileSuffix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takes_the_lower_cased_part_from_the_last_dot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("document") << "report.docx" << ".docx";
        QTest::newRow("upper case") << "Report.DOCX" << ".docx";
        QTest::newRow("two suffixes") << "a.tar.gz" << ".gz";
        // Blanks are not trimmed, so ".pdf " with its blank does not equal ".pdf".
        QTest::newRow("trailing blank is part of the name") << "Report.PDF " << ".pdf ";
        QTest::newRow("trailing dot") << "notes." << ".";
        QTest::newRow("no dot") << "README" << "";
        QTest::newRow("hidden name only") << ".docx" << "";
        // Both dots lead the name, so neither of them starts a suffix, though the second is the
        // last dot.
        QTest::newRow("hidden name with two dots") << "..docx" << "";
        QTest::newRow("only dots") << ".." << "";
        QTest::newRow("hidden name with a suffix") << ".hidden.txt" << ".txt";
        QTest::newRow("path") << "/home/a/Scan.JPEG" << ".jpeg";
        QTest::newRow("dot in a folder name only") << "/home/a.d/README" << "";
        // The last component is .profile, whose only dot leads it; the dot in v1.2 belongs to a
        // folder.
        QTest::newRow("hidden file in a dotted folder") << "bucket/v1.2/.profile" << "";
        QTest::newRow("empty") << "" << "";
    }

    void takes_the_lower_cased_part_from_the_last_dot()
    {
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QCOMPARE(cvn::file_suffix(path), suffix);
    }
};

CVN_TEST_MAIN(TestFileSuffix)
#include "tst_file_suffix.moc"
