// Names compared with their letter case set aside, as Unicode folds it in full.
#include "cvn/case_folding.h"
#include "support/fixtures/test_main.h"

#include <algorithm>

// Checks folded_case, which maps a text to a form without letter case, and folded_less, which
// orders texts by that form. Folding in full means that one character may become several, so the
// result can be longer than the input. The sorting test then shows what this does to labels with
// different spellings.
class TestCaseFolding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folds_in_full_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("sharp s spelled out") << QStringLiteral("Straße") << QStringLiteral("strasse");
        QTest::newRow("capital sharp s") << QStringLiteral("STRAẞE") << QStringLiteral("strasse");
        QTest::newRow("ligature split") << QStringLiteral("ﬁle") << QStringLiteral("file");
        // The dot stays as the combining mark U+0307, so this does not fold to the same text as a
        // plain "izmir".
        QTest::newRow("dotted capital I keeps its dot") << QStringLiteral("\u0130zmir") << QStringLiteral("i\u0307zmir");
        QTest::newRow("final sigma") << QStringLiteral("ΟΔΟΣ οδος") << QStringLiteral("οδοσ οδοσ");
        QTest::newRow("one letter to three") << QStringLiteral("\u0390") << QStringLiteral("\u03b9\u0308\u0301");
        // These letters take two UTF-16 units each, so folding has to work on whole code points.
        QTest::newRow("beyond the basic plane") << QStringLiteral("𐐀𐐁") << QStringLiteral("𐐨𐐩");
        QTest::newRow("emoji and digits untouched") << QStringLiteral("Fotos 📷 2026") << QStringLiteral("fotos 📷 2026");
        // The characters @ [ ` { stand right beside the letter ranges in ASCII and must stay as
        // they are.
        QTest::newRow("ascii lowered, nothing else") << QStringLiteral("AZaz@[`{09_.TXT") << QStringLiteral("azaz@[`{09_.txt");
        QTest::newRow("empty") << QString() << QString();
    }

    void folds_in_full()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(cvn::folded_case(text), folded);
    }

    void orders_labels_as_read()
    {
        QStringList labels{QStringLiteral("Strasse B"), QStringLiteral("straße c"), QStringLiteral("Straße A"),
                           QStringLiteral("ﬁles"), QStringLiteral("Fikus")};
        // The folded forms of the last three are "strasse a", "strasse b" and "strasse c", so the
        // final letter decides and not the spelling. "files" follows "fikus", as l comes after k.
        std::stable_sort(labels.begin(), labels.end(), cvn::folded_less);
        QCOMPARE(labels, (QStringList{QStringLiteral("Fikus"), QStringLiteral("ﬁles"), QStringLiteral("Straße A"),
                                      QStringLiteral("Strasse B"), QStringLiteral("straße c")}));
        // Texts with equal folded forms are not less in either direction, as sorting requires of
        // equivalent items.
        QVERIFY(!cvn::folded_less(QStringLiteral("STRASSE"), QStringLiteral("straße")));
        QVERIFY(!cvn::folded_less(QStringLiteral("straße"), QStringLiteral("STRASSE")));
    }
};

CVN_TEST_MAIN(TestCaseFolding)
#include "tst_case_folding.moc"
