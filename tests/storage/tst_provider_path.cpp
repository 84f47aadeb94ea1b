// Joining provider paths, and the steps of a path that may be joined onto a
// folder without leaving it.
#include "storage/provider_path.h"

#include "support/fixtures/test_main.h"

// Joining is lenient and drops empty parts and outer slashes; safe_path_steps() is strict and
// refuses the whole path for one bad step.
class TestProviderPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joins_the_non_empty_parts_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("root and name") << QStringList{"", "a.txt"} << "a.txt";
        QTest::newRow("outer slashes") << QStringList{"/bucket/in/", "/a.txt"} << "bucket/in/a.txt";
        // Backslashes count as separators in both functions, so the leading one of the second part
        // is dropped like a slash.
        QTest::newRow("backslashes") << QStringList{"home\\docs", "\\b\\c"} << "home/docs/b/c";
        // A part of slashes alone is empty once they are trimmed, and must not leave a double
        // slash behind.
        QTest::newRow("a part of slashes only") << QStringList{"a", "/", "b"} << "a/b";
        QTest::newRow("nothing") << QStringList{"", ""} << "";
    }

    void joins_the_non_empty_parts()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, joined);
        QCOMPARE(cvn::join_provider_path(parts), joined);
    }

    void safe_steps_never_leave_the_folder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("safe");
        QTest::newRow("name") << "a.txt" << QStringList{"a.txt"} << true;
        QTest::newRow("nested, outer slashes") << "/a/b/" << QStringList{"a", "b"} << true;
        QTest::newRow("backslash") << "a\\b" << QStringList{"a", "b"} << true;
        // Dots are refused only when they are the whole step; "..a" is an ordinary name.
        QTest::newRow("dots inside a name") << "..a/b.." << QStringList{"..a", "b.."} << true;
        QTest::newRow("empty") << "" << QStringList{} << false;
        QTest::newRow("parent") << "../evil" << QStringList{} << false;
        // One bad step refuses the path outright: nothing is resolved and no leading steps are
        // returned.
        QTest::newRow("parent inside") << "a/../../evil" << QStringList{} << false;
        QTest::newRow("current") << "a/./b" << QStringList{} << false;
        // An empty step inside is refused, although slashes at either end are accepted.
        QTest::newRow("empty step") << "a//b" << QStringList{} << false;
        QTest::newRow("backslash parent") << "..\\evil" << QStringList{} << false;
    }

    void safe_steps_never_leave_the_folder()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, steps);
        QFETCH(bool, safe);
        const auto result = cvn::safe_path_steps(path);
        QCOMPARE(result.has_value(), safe);
        // Without a value there are no steps to compare, and dereferencing the empty result would
        // be undefined.
        if (safe)
            QCOMPARE(*result, steps);
    }
};

CVN_TEST_MAIN(TestProviderPath)
#include "tst_provider_path.moc"
