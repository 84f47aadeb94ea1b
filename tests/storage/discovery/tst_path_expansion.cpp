// Folders as users and sync clients write them, and the identity under which
// discovery merges them.
#include "storage/discovery/path_expansion.h"

#include "cvn/errors.h"
#include "storage/discovery/environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

using cvn::Environment;

namespace {

const QMap<QString, QString> VARIABLES{{"OneDrive", "/home/ann/OneDrive"}, {"HOME", "/home/ann"}, {"DATA", "/data"}};

}  // namespace

// Covers the two steps that give a folder its identity: expand_path() turns written text into a
// clean absolute path or throws ValueError, and canonical_path() resolves links so that two
// spellings can be compared.
class TestPathExpansion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void expands_or_refuses_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("with_home");
        QTest::addColumn<QString>("expected");  // the path, or the refusal's text
        QTest::newRow("variable in another case") << "%onedrive%/sub" << true << "/home/ann/OneDrive/sub";
        // Plain substitution gives "/data//home/ann/OneDrive"; cleaning then removes the doubled
        // slash.
        QTest::newRow("two variables") << "%DATA%/%ONEDRIVE%" << true << "/data/home/ann/OneDrive";
        QTest::newRow("variable not set") << "%NOPE%/x" << true << "Unresolved environment variable";
        // A percent sign without a partner is refused and not taken as part of a folder name.
        QTest::newRow("lone percent") << "/data/50%" << true << "Unresolved environment variable";
        QTest::newRow("relative") << "rel/x" << true << "Root must be absolute";
        QTest::newRow("home folder") << "~/x" << true << "/home/ann/x";
        QTest::newRow("home alone") << "~" << true << "/home/ann";
        QTest::newRow("another user's home is no expansion") << "~bob/x" << true << "Root must be absolute";
        QTest::newRow("home without HOME") << "~/x" << false << "Missing user profile";
        QTest::newRow("blank") << "  \t " << true << "Invalid root";
        QTest::newRow("empty") << "" << true << "Invalid root";
        QTest::newRow("NUL") << QStringLiteral("/data") + QChar(u'\0') + "x" << true << "Invalid root";
        QTest::newRow("quoted with blanks") << "  \"/data\"  " << true << "/data";
        // The doubled slash, "." and the last slash go, and "b/.." cancels out, which leaves
        // /data/a/c.
        QTest::newRow("cleaned") << "/data//a/./b/../c/" << true << "/data/a/c";
        QTest::newRow("kernel table") << "/proc/1" << true << "Device paths are not filesystem locations";
        QTest::newRow("device nodes") << "/dev" << true << "Device paths are not filesystem locations";
        // Cleaning turns this into /sys/kernel, so the device test has to look at the cleaned
        // path, not at the text as written.
        QTest::newRow("kernel objects reached by steps") << "/data/../sys/kernel" << true
                                                         << "Device paths are not filesystem locations";
        // Whole path components are compared: "/devices" begins with "/dev" but is another folder.
        QTest::newRow("a name that only begins like one") << "/devices/x" << true << "/devices/x";
    }

    void expands_or_refuses()
    {
        QFETCH(QString, raw);
        QFETCH(bool, with_home);
        QFETCH(QString, expected);
        QMap<QString, QString> variables = VARIABLES;
        if (!with_home)
            variables.remove("HOME");
        QString actual;
        // A path and a refusal both end up in one string, so a row that should be refused but is
        // expanded fails the same comparison.
        try {
            actual = cvn::expand_path(raw, Environment(variables));
        } catch (const cvn::ValueError& refusal) {
            actual = refusal.message();
        }
        QCOMPARE(actual, expected);
    }

    void an_exact_name_wins_over_another_case()
    {
        const Environment environment(QMap<QString, QString>{{"ONEDRIVE", "/upper"}, {"OneDrive", "/exact"}});
        QCOMPARE(cvn::expand_path("%OneDrive%", environment), QStringLiteral("/exact"));
        // No key is spelled "onedrive", so the lookup ignores case and both keys fit. The answer
        // is ONEDRIVE, the one that sorts first in the map.
        QCOMPARE(cvn::expand_path("%onedrive%", environment), QStringLiteral("/upper"));
    }

    void canonical_path_resolves_links_and_keeps_case()
    {
        cvn::test::TempTree tree;
        tree.make_folder("Real/Sub");
        QVERIFY(QFile::link(tree.path("Real"), tree.path("Alias")));
        // The expected path is resolved too, because the temporary folder may itself lie behind a
        // link.
        const QString real = QFileInfo(tree.path("Real/Sub")).canonicalFilePath();
        QCOMPARE(cvn::canonical_path(tree.path("Alias/Sub")), real);
        QCOMPARE(cvn::canonical_path(tree.path("Alias/Sub/")), real);
        QVERIFY(cvn::canonical_path(tree.path("Alias/Sub")).endsWith("/Real/Sub"));
        // QFileInfo::canonicalFilePath() returns an empty string for a path that does not exist.
        // Here such a path is still cleaned and returned, with its case kept.
        QCOMPARE(cvn::canonical_path("/no/such/./Folder/"), QStringLiteral("/no/such/Folder"));
    }
};

CVN_TEST_MAIN(TestPathExpansion)
#include "tst_path_expansion.moc"
