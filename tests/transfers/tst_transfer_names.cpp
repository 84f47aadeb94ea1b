// Names written when a name is taken: "Keep Both" copy names and repeated
// names within one job.
#include "transfers/transfer_names.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

#include <QRegularExpression>
#include <QSet>

using cvn::TransferItem;

namespace {

// With no destination name set, destination() answers with the item's own name. The tests of
// repeated names count on that when they mix both sorts of item.
TransferItem named(const QString& name, const QString& destination = {})
{
    TransferItem item;
    item.name = name;
    item.destination_name = destination;
    return item;
}

}  // namespace

class TestTransferNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splits_before_the_last_dot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("document") << "report.pdf" << "report" << ".pdf";
        // Only the last dot splits, so a copy of this name would be "archive.tar (copy).gz".
        QTest::newRow("two dots") << "archive.tar.gz" << "archive.tar" << ".gz";
        QTest::newRow("folder without dot") << "data" << "data" << "";
        // A dot in the first place starts no suffix. Otherwise the stem would be empty and the
        // copy would be called " (copy).bashrc".
        QTest::newRow("hidden file") << ".bashrc" << ".bashrc" << "";
        QTest::newRow("hidden file with suffix") << ".config.json" << ".config" << ".json";
        // A final dot is a suffix of its own, so stem and suffix joined still give back the whole
        // name.
        QTest::newRow("trailing dot") << "name." << "name" << ".";
    }

    void splits_before_the_last_dot()
    {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        QFETCH(QString, suffix);
        QCOMPARE(cvn::split_name_suffix(name), (std::pair<QString, QString>{stem, suffix}));
    }

    void keep_both_takes_the_first_free_copy_name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first copy") << "report.pdf" << QStringList{"report.pdf"} << "report (copy).pdf";
        QTest::newRow("second copy") << "report.pdf" << QStringList{"report.pdf", "report (copy).pdf"}
                                     << "report (copy 2).pdf";
        // Candidates are tried in rising order, so with "(copy)" and "(copy 3)" taken the answer
        // is "(copy 2)". The plain report.pdf is free in this row and still not chosen: the
        // original name is no candidate.
        QTest::newRow("a gap is reused") << "report.pdf" << QStringList{"report (copy).pdf", "report (copy 3).pdf"}
                                         << "report (copy 2).pdf";
        QTest::newRow("folder") << "data" << QStringList{"data"} << "data (copy)";
        QTest::newRow("hidden file") << ".bashrc" << QStringList{".bashrc"} << ".bashrc (copy)";
    }

    void keep_both_takes_the_first_free_copy_name()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QStringList asked;
        const QString result = cvn::available_copy_name(name, [&](const QString& candidate) {
            asked.push_back(candidate);
            return taken.contains(candidate);
        });
        QCOMPARE(result, expected);
        // The search ends at the first free name, and the name returned is one that was really
        // asked about.
        QCOMPARE(asked.last(), expected);
    }

    // The search is bounded: "(copy)" and then "(copy 2)" up to "(copy 9999)" make 9999 tests,
    // after which it throws instead of going on.
    void keep_both_fails_when_every_number_is_taken()
    {
        int tests = 0;
        try {
            cvn::available_copy_name(QStringLiteral("full.txt"), [&](const QString&) {
                ++tests;
                return true;
            });
            QFAIL("no failure");
        } catch (const cvn::OperationError& error) {
            QCOMPARE(error.message(), QStringLiteral("Could not generate an available name for full.txt"));
        }
        QCOMPARE(tests, 9999);
    }

    void repeated_names_get_a_random_copy_name()
    {
        QList<TransferItem> items{named("a.txt"), named("b.txt"), named("a.txt"), named("A.TXT"), named("notes")};
        int calls = 0;
        // A counter stands in for the random digits, which makes the names predictable. It also
        // shows that only a repeat draws one: the five items use 00000001 and 00000002.
        cvn::rename_repeated_destinations(items, [&] { return QStringLiteral("0000000%1").arg(++calls); });
        QCOMPARE(items[0].destination(), QStringLiteral("a.txt"));
        QCOMPARE(items[1].destination(), QStringLiteral("b.txt"));
        QCOMPARE(items[2].destination(), QStringLiteral("a (copy 00000001).txt"));
        // "A.TXT" counts as a repeat of "a.txt", as names are compared without regard to case, but
        // the new name keeps the item's own capitals.
        QCOMPARE(items[3].destination(), QStringLiteral("A (copy 00000002).TXT"));
        QCOMPARE(items[4].destination(), QStringLiteral("notes"));
        // Only the destination changes. The name still has to find the source file.
        QCOMPARE(items[2].name, QStringLiteral("a.txt"));
    }

    void repeated_names_compare_destination_names()
    {
        // The source names x.txt and report (copy).pdf differ; the clash shows only when the first
        // item's destination is compared. The repeat gets a second "(copy …)" after the one
        // already in its name.
        QList<TransferItem> items{named("x.txt", "report (copy).pdf"), named("report (copy).pdf"), named("y")};
        cvn::rename_repeated_destinations(items);
        QVERIFY(QRegularExpression(QStringLiteral("^report \\(copy\\) \\(copy [0-9a-f]{8}\\)\\.pdf$"))
                    .match(items[1].destination())
                    .hasMatch());
        QCOMPARE(items[2].destination(), QStringLiteral("y"));
    }

    void random_hex_is_eight_fresh_digits()
    {
        QSet<QString> seen;
        for (int i = 0; i < 100; ++i) {
            const QString hex = cvn::random_hex8();
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(hex).hasMatch(), qPrintable(hex));
            seen.insert(hex);
        }
        // Eight hex digits give 4,294,967,296 values, so even one repeat in 100 draws is very
        // unlikely. The check still lets four pass, so chance will not fail it.
        QVERIFY(seen.size() > 95);
    }
};

CVN_TEST_MAIN(TestTransferNames)
#include "tst_transfer_names.moc"
