// The private temporary folder: the user's own, 0700, and never a shared one.
#include "cvn/platform/private_temp_folder.h"

#include "cvn/platform/system_failure.h"
#include "support/fixtures/file_modes.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <unistd.h>

namespace {

using cvn::test::mode_of;
using cvn::test::set_mode;

constexpr uid_t NOBODY_UID = 65534;

}  // namespace

// The first test checks which base folder is chosen, the other two what happens when the folder is
// already there. The cache home, the home and the user are passed in, so no test has to change the
// process environment.
class TestPrivateTempFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_folder_is_in_the_users_cache_data()
    {
        QTest::addColumn<QString>("cache_home");
        QTest::addColumn<QString>("expected");
        // The trailing slash must not show up doubled in the resulting path.
        QTest::newRow("cache home set") << "<root>/cache/" << "<root>/cache/Corvane/tmp";
        // An empty text stands for an unset cache home and leads to .cache in the home folder.
        QTest::newRow("cache home unset") << "" << "<root>/home/.cache/Corvane/tmp";
        // A relative value is ignored like an unset one, not resolved against the working
        // directory.
        QTest::newRow("cache home relative") << "relative/cache" << "<root>/home/.cache/Corvane/tmp";
    }

    void the_folder_is_in_the_users_cache()
    {
        QFETCH(QString, cache_home);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        // Only the home is made beforehand. Whatever appears under cache or home/.cache later was
        // therefore made by the call.
        const QString home = tree.make_folder("home");
        cache_home.replace("<root>", tree.path());
        expected.replace("<root>", tree.path());

        const QString folder = cvn::platform::private_temp_folder({cache_home, home, ::getuid()});
        QCOMPARE(folder, expected);
        QCOMPARE(mode_of(folder), mode_t(0700));
        // Control: the other candidate was left alone.
        QCOMPARE(tree.exists("home/.cache"), expected.startsWith(home));
        // Exactly one candidate may exist. With the cache home set, expected starts with
        // <root>/cache, so cache must be there and home/.cache must not; the other two rows turn
        // this round.
        QCOMPARE(tree.exists("cache"), !expected.startsWith(home));
    }

    void an_existing_folder_of_ours_is_tightened_to_0700()
    {
        cvn::test::TempTree tree;
        // All levels exist already, so this call has nothing to create and only the mode can
        // change.
        const QString folder = tree.make_folder("cache/Corvane/tmp");
        set_mode(folder, 0755);
        // The home folder is never made here; a usable cache home is enough.
        QCOMPARE(cvn::platform::private_temp_folder({tree.path("cache"), tree.path("home"), ::getuid()}), folder);
        QCOMPARE(mode_of(folder), mode_t(0700));
    }

    void a_planted_folder_is_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symlink to a folder elsewhere") << "symlink";
        QTest::newRow("owned by another user") << "other owner";
        QTest::newRow("writable by the group") << "group writable";
    }

    // Plants one bad folder at the exact place the call will choose, then expects an exception and
    // an unchanged mode.
    void a_planted_folder_is_refused()
    {
        QFETCH(QString, kind);
        cvn::test::TempTree tree;
        const QString planted = tree.path("cache/Corvane/tmp");
        uid_t user = ::getuid();
        if (kind == "symlink") {
            tree.make_folder("cache/Corvane");
            // The folder that the link leads to is made in the same statement, because make_folder
            // returns its path.
            QVERIFY(QFile::link(tree.make_folder("attacker"), planted));
        } else if (kind == "other owner") {
            tree.make_folder("cache/Corvane/tmp");
            // Mode 0700 leaves the foreign owner as the only reason to refuse.
            set_mode(planted, 0700);
            // As root the folder really changes hands; otherwise the caller
            // stands for another user of the same folder.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(planted).constData(), NOBODY_UID, NOBODY_UID) == 0);
            else
                user += 1;
        } else {
            tree.make_folder("cache/Corvane/tmp");
            // The folder belongs to the user here, so the group's write bit alone must cause the
            // refusal. Tightening it, as is done for 0755, would not undo what the group may have
            // put inside.
            set_mode(planted, 0770);
        }
        const mode_t before = mode_of(planted);

        QVERIFY_THROWS_EXCEPTION(cvn::platform::SystemFailure,
                                 cvn::platform::private_temp_folder({tree.path("cache"), tree.path("home"), user}));
        // A refusal must come before any chmod: 0770 may not have turned into 0700 on the way out.
        QCOMPARE(mode_of(planted), before);
    }
};

CVN_TEST_MAIN(TestPrivateTempFolder)
#include "tst_private_temp_folder.moc"
