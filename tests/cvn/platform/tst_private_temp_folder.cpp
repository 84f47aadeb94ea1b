// The private temporary folder: the user's own, 0700, and never a shared one.
#include "cvn/platform/private_temp_folder.h"

#include "cvn/platform/system_failure.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY_UID = 65534;

mode_t mode_of(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void set_mode(const QString& path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

QString refusal(const QString& path, uid_t owner)
{
    try {
        cvn::platform::ensure_private_folder(path, owner);
    } catch (const cvn::platform::SystemFailure& failure) {
        return QString::fromUtf8(failure.what());
    }
    return QStringLiteral("<accepted>");
}

}  // namespace

class TestPrivateTempFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unsafe_folders_are_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symlink to a folder of ours") << "symlink";
        QTest::newRow("owned by another user") << "other owner";
        QTest::newRow("a file") << "file";
        QTest::newRow("shared like /tmp (sticky, writable by all)") << "shared";
        QTest::newRow("writable by the group") << "group writable";
    }

    void unsafe_folders_are_refused()
    {
        QFETCH(QString, kind);
        cvn::test::TempTree tree;
        const QString own = tree.make_folder("own");
        QString candidate = tree.path("candidate");
        uid_t owner = ::getuid();
        if (kind == "symlink")
            QVERIFY(QFile::link(own, candidate));
        else if (kind == "other owner")
            candidate = own, owner = ::getuid() + 1;
        else if (kind == "file")
            tree.make_file("candidate");
        else if (kind == "shared")
            tree.make_folder("candidate"), set_mode(candidate, 01777);
        else
            tree.make_folder("candidate"), set_mode(candidate, 0770);
        const mode_t before = mode_of(candidate);

        QCOMPARE(refusal(candidate, owner), "Unsafe private temporary folder: '" + candidate + "'");
        QCOMPARE(mode_of(candidate), before);
    }

    void an_own_folder_is_created_or_tightened_to_0700()
    {
        cvn::test::TempTree tree;
        QCOMPARE(refusal(tree.path("fresh"), ::getuid()), QStringLiteral("<accepted>"));
        QCOMPARE(mode_of(tree.path("fresh")), mode_t(0700));
        const QString loose = tree.make_folder("loose");
        set_mode(loose, 0755);
        QCOMPARE(refusal(loose, ::getuid()), QStringLiteral("<accepted>"));
        QCOMPARE(mode_of(loose), mode_t(0700));
    }

    void the_folder_is_in_the_users_cache_data()
    {
        QTest::addColumn<QString>("cache_home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cache home set") << "<root>/cache/" << "<root>/cache/Corvane/tmp";
        QTest::newRow("cache home unset") << "" << "<root>/home/.cache/Corvane/tmp";
        QTest::newRow("cache home relative") << "relative/cache" << "<root>/home/.cache/Corvane/tmp";
    }

    void the_folder_is_in_the_users_cache()
    {
        QFETCH(QString, cache_home);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        const QString home = tree.make_folder("home");
        cache_home.replace("<root>", tree.path());
        expected.replace("<root>", tree.path());

        const QString folder = cvn::platform::private_temp_folder({cache_home, home, ::getuid()});
        QCOMPARE(folder, expected);
        QCOMPARE(mode_of(folder), mode_t(0700));
        // Control: the other candidate was left alone.
        QCOMPARE(tree.exists("home/.cache"), expected.startsWith(home));
        QCOMPARE(tree.exists("cache"), !expected.startsWith(home));
    }

    void an_existing_folder_of_ours_is_tightened_to_0700()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("cache/Corvane/tmp");
        set_mode(folder, 0755);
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

    void a_planted_folder_is_refused()
    {
        QFETCH(QString, kind);
        cvn::test::TempTree tree;
        const QString planted = tree.path("cache/Corvane/tmp");
        uid_t user = ::getuid();
        if (kind == "symlink") {
            tree.make_folder("cache/Corvane");
            QVERIFY(QFile::link(tree.make_folder("attacker"), planted));
        } else if (kind == "other owner") {
            tree.make_folder("cache/Corvane/tmp");
            set_mode(planted, 0700);
            // As root the folder really changes hands; otherwise the caller
            // stands for another user of the same folder.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(planted).constData(), NOBODY_UID, NOBODY_UID) == 0);
            else
                user += 1;
        } else {
            tree.make_folder("cache/Corvane/tmp");
            set_mode(planted, 0770);
        }
        const mode_t before = mode_of(planted);

        QVERIFY_THROWS_EXCEPTION(cvn::platform::SystemFailure,
                                 cvn::platform::private_temp_folder({tree.path("cache"), tree.path("home"), user}));
        QCOMPARE(mode_of(planted), before);
    }
};

CVN_TEST_MAIN(TestPrivateTempFolder)
#include "tst_private_temp_folder.moc"
