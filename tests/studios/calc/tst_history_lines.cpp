// History lines as shown after a restart, the export files' bytes, and the
// names an export into a folder accepts.
#include "studios/calc/history_lines.h"

#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <ctime>

using cvn::calc::export_file_name;
using cvn::calc::history_file_content;
using cvn::calc::shown_history_line;

namespace {

// The UTF-8 byte order mark. The tables expect it in front of each export, even one without lines.
const QByteArray BOM("\xEF\xBB\xBF");

}  // namespace

// Each test function runs once per row of the table that its _data partner fills, so a new case is
// a new row and needs no new code.
class TestHistoryLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected times are worked out for Singapore, eight hours ahead of UTC. 15:30 at +00:00
    // becomes 23:30; 10:00 at -05:00 is 15:00 UTC and becomes 23:00. A time without an offset
    // counts as local already and is not shifted; at most its T becomes a space.
    void stored_times_are_shown_in_local_time_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTC offset") << "2024-05-01T15:30:00+00:00 | x = 1" << "2024-05-01 23:30:00 | x = 1";
        QTest::newRow("Z") << "2024-05-01T15:30:00Z | x = 1" << "2024-05-01 23:30:00 | x = 1";
        QTest::newRow("another offset") << "2024-05-01T10:00:00-05:00 | x = 1" << "2024-05-01 23:00:00 | x = 1";
        QTest::newRow("local, as recorded") << "2024-05-01 15:30:00 | x = 1" << "2024-05-01 15:30:00 | x = 1";
        QTest::newRow("local with T") << "2024-05-01T15:30:00 | x = 1" << "2024-05-01 15:30:00 | x = 1";
        QTest::newRow("no date-time") << "someday | x = 1" << "someday | x = 1";
        // Even a valid time stays as stored when no " | " follows it.
        QTest::newRow("no separator") << "2024-05-01T15:30:00+00:00" << "2024-05-01T15:30:00+00:00";
        // Only the part before the first " | " is read as a time; later separators belong to the
        // text.
        QTest::newRow("the rest kept whole")
            << "2024-05-01T00:00:00+00:00 | Local clock duration = 0d 8h 0m 0s | 28800 seconds"
            << "2024-05-01 08:00:00 | Local clock duration = 0d 8h 0m 0s | 28800 seconds";
    }

    void stored_times_are_shown_in_local_time()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        cvn::test::ScopedEnvironment environment;
        environment.set("TZ", QStringLiteral("Asia/Singapore"));
        // The C library keeps the zone it has read, so it has to be told to read TZ again.
        tzset();
        QCOMPARE(shown_history_line(stored), shown);
    }

    void export_files_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        const QStringList two{"2024-05-01 10:00:00 | 1 + 1 = 2", "2024-05-01 10:00:01 | Tax total = 108"};
        // The last line gets its line feed too.
        QTest::newRow("text") << two << "txt"
                              << BOM + "2024-05-01 10:00:00 | 1 + 1 = 2\n2024-05-01 10:00:01 | Tax total = 108\n";
        QTest::newRow("empty text") << QStringList() << "txt" << BOM;
        // Rows end in CR LF, unlike the text export. The first " | " ends the timestamp and " = "
        // parts the calculation from its answer, so "1 + 1 = 2" fills two columns.
        QTest::newRow("csv") << two << "csv"
                             << BOM + "Timestamp,Calculation,Result\r\n2024-05-01 10:00:00,1 + 1,2\r\n"
                                      "2024-05-01 10:00:01,Tax total,108\r\n";
        // A field with a comma or a quote is wrapped in quotes, and quotes inside it are doubled.
        // The plain timestamp t stays bare.
        QTest::newRow("csv quotes doubled, commas quoted")
            << QStringList{"t | say \"hi\", twice = a,b"} << "csv"
            << BOM + "Timestamp,Calculation,Result\r\nt,\"say \"\"hi\"\", twice\",\"a,b\"\r\n";
        // The answer holds further " | " separators, which must stay in the result column and not
        // open new ones.
        QTest::newRow("csv duration answer whole")
            << QStringList{"t | Local clock duration = 0d 8h 0m 0s | 28800 seconds / 8 hours / 0.33333333 days | End: "
                           "2024-05-02 06:00:00"}
            << "csv"
            << BOM + "Timestamp,Calculation,Result\r\nt,Local clock duration,0d 8h 0m 0s | 28800 seconds / 8 hours / "
                     "0.33333333 days | End: 2024-05-02 06:00:00\r\n";
        // The line feed inside the field is kept as it is; only the row's own end is CR LF.
        QTest::newRow("csv line breaks quoted") << QStringList{"t | a\nb = 1"} << "csv"
                                                << BOM + "Timestamp,Calculation,Result\r\nt,\"a\nb\",1\r\n";
        // Lines a user has changed still give three columns: without " | " the whole line is the
        // calculation, and without " = " the result is empty.
        QTest::newRow("csv edited lines") << QStringList{"no separators", "t | no answer"} << "csv"
                                          << BOM + "Timestamp,Calculation,Result\r\n,no separators,\r\nt,no answer,\r\n";
        QTest::newRow("utf-8") << QStringList{"t | 200 × (1 + 8%) = 216"} << "txt"
                               << BOM + QStringLiteral("t | 200 × (1 + 8%) = 216\n").toUtf8();
    }

    void export_files()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QCOMPARE(history_file_content(lines, kind), content);
    }

    void export_names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("ending added") << "report" << "csv" << "report.csv";
        // An ending of another kind is part of the name, so the export's own is appended and does
        // not replace it.
        QTest::newRow("another ending kept") << "notes.txt" << "csv" << "notes.txt.csv";
        QTest::newRow("own ending kept") << "notes.txt" << "txt" << "notes.txt";
        QTest::newRow("letter case ignored") << "REPORT.CSV" << "csv" << "REPORT.CSV";
        QTest::newRow("trimmed") << "  spaced  " << "txt" << "spaced.txt";
        // The point at the end is not taken for the start of an ending, hence the two points.
        QTest::newRow("a name ending in a point") << "odd." << "txt" << "odd..txt";
        // Names refused: nothing left after trimming, the two folder references, both path
        // separators, and the other characters Windows forbids in file names.
        for (const char* bad : {"", "   ", ".", "..", "a/b", "a\\b", "a:b", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b"})
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(QLatin1String(bad)))) << bad << "txt" << "";
    }

    void export_names()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // A refusal is an empty optional, which becomes the empty name that the refused rows
        // expect.
        QCOMPARE(export_file_name(typed, kind).value_or(QString()), name);
    }
};

CVN_TEST_MAIN(TestHistoryLines)
#include "tst_history_lines.moc"
