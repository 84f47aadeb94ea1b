// The shared path rules: joining and trimming provider paths, the strict and
// the cloud steps, and resolving and containing local paths.
#include "cvn/provider_paths.h"

#include "cvn/errors.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

namespace {

// A readable form of an optional list of steps: "a|b", or "refused".
QString steps_text(const std::optional<QStringList>& steps)
{
    // An accepted path with no steps joins to "", which stays distinct from a refusal: for "." the
    // cloud rule gives "" and the safe rule gives "refused".
    return steps ? steps->join('|') : QStringLiteral("refused");
}

}  // namespace

// Qt Test calls each slot ending in _data once and then runs the slot of the same name for each
// row it added. QFETCH finds a value by column name and type, so a renamed column has to change in
// both slots.
class TestProviderPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joins_the_non_empty_parts_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("root and name") << QStringList{"", "a.txt"} << "a.txt";
        QTest::newRow("outer slashes") << QStringList{"/bucket/in/", "/a.txt"} << "bucket/in/a.txt";
        QTest::newRow("backslashes") << QStringList{"home\\docs", "\\b\\c"} << "home/docs/b/c";
        // A part that trims to nothing must not leave a separator behind, or this row would give
        // "a//b".
        QTest::newRow("a part of slashes only") << QStringList{"a", "/", "b"} << "a/b";
        QTest::newRow("nothing") << QStringList{"", ""} << "";
        QTest::newRow("no parts") << QStringList{} << "";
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
        // Only a step that is exactly ".." climbs. These names merely contain dots, so a check for
        // ".." anywhere in the text would refuse valid files.
        QTest::newRow("dots inside a name") << "..a/b.." << QStringList{"..a", "b.."} << true;
        QTest::newRow("empty") << "" << QStringList{} << false;
        QTest::newRow("parent") << "../evil" << QStringList{} << false;
        // Nothing is resolved here: the first ".." would only cancel "a", yet a single parent step
        // is enough to refuse the whole path.
        QTest::newRow("parent inside") << "a/../../evil" << QStringList{} << false;
        QTest::newRow("current") << "a/./b" << QStringList{} << false;
        QTest::newRow("empty step") << "a//b" << QStringList{} << false;
        QTest::newRow("backslash parent") << "..\\evil" << QStringList{} << false;
        // The NUL goes in through arg() because a plain char literal turned into a QString ends at
        // its first NUL, which would leave the valid path "a/b".
        QTest::newRow("NUL inside a name") << QStringLiteral("a/b%1c").arg(QChar(0)) << QStringList{} << false;
    }

    void safe_steps_never_leave_the_folder()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, steps);
        QFETCH(bool, safe);
        const auto result = cvn::safe_path_steps(path);
        // The comparison leaves the slot on a mismatch, so the optional is dereferenced below only
        // when it holds a value. For refused rows the steps column is just a placeholder.
        QCOMPARE(result.has_value(), safe);
        if (safe)
            QCOMPARE(*result, steps);
    }

    // Each rule on the inputs where the rules part ways: trimming (the
    // window's path and the cloud search's keys) keeps inner steps, the safe
    // steps refuse them, the cloud steps drop empty and "." ones, and local
    // resolution steps back on "..", where "\" is an ordinary character.
    void the_rules_differ_where_they_must_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("safe");
        QTest::addColumn<QString>("cloud");
        // The test puts "/" in front, so the row "/a/b/" is resolved as "//a/b/" and still has to
        // come out as "/a/b".
        QTest::addColumn<QString>("resolved");  // of "/" + path
        QTest::newRow("plain") << "a/b" << "a/b" << "a|b" << "a|b" << "/a/b";
        QTest::newRow("empty") << "" << "" << "refused" << "" << "/";
        QTest::newRow("current alone") << "." << "." << "refused" << "" << "/";
        QTest::newRow("outer slashes") << "/a/b/" << "a/b" << "a|b" << "a|b" << "/a/b";
        QTest::newRow("empty step") << "a//b" << "a//b" << "refused" << "a|b" << "/a/b";
        QTest::newRow("current step") << "a/./b" << "a/./b" << "refused" << "a|b" << "/a/b";
        QTest::newRow("parent step") << "a/../b" << "a/../b" << "refused" << "refused" << "/b";
        // Above "/" there is nothing, so resolving "/../b" drops the step and gives "/b", while
        // both step rules refuse the path.
        QTest::newRow("parent above the top") << "../b" << "../b" << "refused" << "refused" << "/b";
        // The provider rules turn each "\" into "/" and get two steps. Local resolution keeps
        // "\a\b" as one name directly under "/".
        QTest::newRow("backslashes") << "\\a\\b" << "a/b" << "a|b" << "a|b" << "/\\a\\b";
        QTest::newRow("inner blanks kept") << " a /b " << " a /b " << " a |b " << " a |b " << "/ a /b ";
    }

    void the_rules_differ_where_they_must()
    {
        QFETCH(QString, path);
        QFETCH(QString, trimmed);
        QFETCH(QString, safe);
        QFETCH(QString, cloud);
        QFETCH(QString, resolved);
        QCOMPARE(cvn::trimmed_provider_path(path), trimmed);
        // Joining a single part has to equal trimming it, so both functions are held to the same
        // column.
        QCOMPARE(cvn::join_provider_path({path}), trimmed);
        QCOMPARE(steps_text(cvn::safe_path_steps(path)), safe);
        QCOMPARE(steps_text(cvn::cloud_path_steps(path)), cloud);
        QCOMPARE(cvn::resolved_local_path('/' + path), resolved);
    }

    void containment_takes_whole_steps_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("within");
        QTest::addColumn<QString>("below");
        QTest::newRow("the folder itself") << "/a/b" << "/a/b" << true << "";
        QTest::newRow("a child") << "/a/b/c" << "/a/b" << true << "c";
        QTest::newRow("a grandchild") << "/a/b/c/d" << "/a/b" << true << "c/d";
        // "/a/bc" begins with the text "/a/b" but not with the steps "a", "b", so a bare prefix
        // comparison would wrongly accept it.
        QTest::newRow("a sibling sharing the start") << "/a/bc" << "/a/b" << false << "";
        QTest::newRow("the parent") << "/a" << "/a/b" << false << "";
        QTest::newRow("another letter case") << "/A/b/c" << "/a/b" << false << "";
        // "/" already ends in a slash. Adding another before comparing would look for "//" and
        // miss "/x/y".
        QTest::newRow("anything below the top") << "/x/y" << "/" << true << "x/y";
        QTest::newRow("the top itself") << "/" << "/" << true << "";
    }

    void containment_takes_whole_steps()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, within);
        QFETCH(QString, below);
        QCOMPARE(cvn::local_path_within(path, folder), within);
        if (within)
            QCOMPARE(cvn::local_path_below(path, folder), below);
    }

    // The one check the local provider, opening and the Studios share: any
    // spelling of the root holds the same paths, a link is not followed, and
    // a refusal is the one ValueError.
    void local_paths_stay_under_their_root_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("full");  // empty: refused
        const QString link = tree_.path("link");
        // The link is made before the rows that name it, and it has to exist until they have run;
        // tree_ is a member for that reason.
        QVERIFY(QFile::link(tree_.make_folder("target"), link));
        QTest::newRow("the root") << "/data" << "" << "/data";
        // Here "\" separates steps, unlike in resolved_local_path, and the "." step drops out.
        QTest::newRow("a nested path") << "/data" << "a\\b/./c" << "/data/a/b/c";
        QTest::newRow("blanks are part of the name") << "/data" << "  a  " << "/data/  a  ";
        // A ".." is judged by where it ends: "a/../b" lands on "/data/b" and is accepted, though
        // safe_path_steps refuses the same text.
        QTest::newRow("a step back inside") << "/data" << "a/../b" << "/data/b";
        QTest::newRow("absolute inside") << "/data" << "/data/x" << "/data/x";
        QTest::newRow("a step out") << "/data" << "../etc" << "";
        QTest::newRow("absolute outside") << "/data" << "/etc/passwd" << "";
        // This resolves to "/database", which shares the letters of "/data" but is a different
        // step.
        QTest::newRow("a sibling sharing the start") << "/data" << "../database" << "";
        QTest::newRow("a drive") << "/data" << "C:/x" << "";
        QTest::newRow("a drive-relative path") << "/data" << "D:x" << "";
        QTest::newRow("under the top") << "/" << "etc/../home" << "/home";
        QTest::newRow("symlinked root") << link << "a/b.txt" << link + "/a/b.txt";
        QTest::newRow("symlinked root, absolute inside") << link << link + "/b.txt" << link + "/b.txt";
        QTest::newRow("root with a trailing slash") << "/data/" << "a.txt" << "/data/a.txt";
        QTest::newRow("root with a current step") << "/data/./in" << "a.txt" << "/data/in/a.txt";
        // The root is resolved before anything is compared: "/data/x/.." becomes "/data", so the
        // result carries no trace of "x".
        QTest::newRow("root with a step back") << "/data/x/.." << "a.txt" << "/data/a.txt";
        QTest::newRow("unresolved root, a step out") << "/data/" << "../etc" << "";
    }

    void local_paths_stay_under_their_root()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, full);
        // A refusal becomes a null string, which compares equal to the empty text in the column.
        // No accepted path is empty, as the shortest is "/".
        QCOMPARE(cvn::local_path_under(root, path).value_or(QString()), full);
        QString refusal;
        try {
            // If a row that must be refused returns a path instead, that path differs from the
            // empty expectation and fails here. If an accepted row throws, its message reaches the
            // comparison after the catch and fails there.
            QCOMPARE(cvn::require_local_path_under(root, path), full);
        } catch (const cvn::ValueError& error) {
            refusal = error.message();
        }
        QCOMPARE(refusal, full.isEmpty() ? QStringLiteral("Path escapes local root") : QString());
    }

private:
    cvn::test::TempTree tree_;
};

CVN_TEST_MAIN(TestProviderPaths)
#include "tst_provider_paths.moc"
