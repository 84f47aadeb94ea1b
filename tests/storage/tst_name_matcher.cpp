// The one name rule of every search: full case folding, wildcards only where
// asked for, and a literal mode for filters that take patterns as text.
#include "storage/name_matcher.h"
#include "support/fixtures/test_main.h"

using Patterns = cvn::NameMatcher::Patterns;

// Every row builds a matcher from a query and a mode, then asks it about one name. Rows that share
// a query but differ in mode or name mark where one rule ends and the next begins.
class TestNameMatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("literal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // Full folding turns "ß" into "ss", so both sides become "strasse". Lowercasing alone
        // would keep the "ß" and miss the name.
        QTest::newRow("sharp s found by its spelled-out capitals") << "STRASSE" << false << "Straße.txt" << true;
        QTest::newRow("spelled-out name found by sharp s") << "straße" << false << "STRASSE.md" << true;
        QTest::newRow("sharp s in a pattern") << "*STRASSE*" << false << "Hauptstraße 5.pdf" << true;
        QTest::newRow("ligature folded") << "file" << false << "ﬁle.txt" << true;
        QTest::newRow("literal filter folds in full too") << "STRASSE" << true << "Straße.txt" << true;
        QTest::newRow("pattern matches the whole name") << "*.PDF" << false << "report.pdf" << true;
        // A wildcard pattern has to cover the name to its end, so ".bak" spoils it; the plain
        // "PDF" in the next row may stand anywhere.
        QTest::newRow("pattern not a part of the name") << "*.PDF" << false << "report.pdf.bak" << false;
        QTest::newRow("plain text anywhere") << "PDF" << false << "report.pdf.bak" << true;
        QTest::newRow("one character") << "?.txt" << false << "a.txt" << true;
        QTest::newRow("one character, not two") << "?.txt" << false << "ab.txt" << false;
        QTest::newRow("set") << "[a-c]*" << false << "Beta" << true;
        // Folding applies to sets too: "Beta" begins with "b", which is in a-c, so the negated set
        // refuses it.
        QTest::newRow("negated set") << "[!a-c]*" << false << "Beta" << false;
        QTest::newRow("query trimmed") << "  png " << false << "a.png" << true;
        QTest::newRow("literal star is text") << "*.png" << true << "a.png" << false;
        // In literal mode the query is found as the text "*.png" after the "x".
        QTest::newRow("literal star found as text") << "*.png" << true << "x*.png.txt" << true;
        QTest::newRow("blank query matches nothing") << "   " << false << "anything" << false;
    }

    void matches()
    {
        QFETCH(QString, query);
        QFETCH(bool, literal);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        const cvn::NameMatcher matcher(query, literal ? Patterns::literal : Patterns::wildcards);
        QCOMPARE(matcher.matches(name), matches);
    }
};

CVN_TEST_MAIN(TestNameMatcher)
#include "tst_name_matcher.moc"
