// The private temporary folder: the user's own, 0700, and never a shared one.
#include "cvn/platform/private_temp_folder.h"

#include "cvn/platform/system_failure.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using cvn::platform::PrivateTempSource;

namespace {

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

    void the_runtime_folder_is_used_when_safe()
    {
        cvn::test::TempTree tree;
        const QString runtime = tree.make_folder("run/user");
        set_mode(runtime, 0700);
        const PrivateTempSource source{runtime + "/", tree.path("tmp"), ::getuid()};
        QCOMPARE(cvn::platform::private_temp_folder(source), runtime);
        QVERIFY(!tree.exists("tmp/corvane-" + QString::number(::getuid())));
    }

    void otherwise_a_folder_of_ours_in_the_temporary_folder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("no runtime folder") << "";
        QTest::newRow("runtime folder is the shared temporary folder") << "<tmp>";
        QTest::newRow("runtime folder is a symlink") << "<link>";
        QTest::newRow("runtime folder is relative") << "relative/run";
    }

    void otherwise_a_folder_of_ours_in_the_temporary_folder()
    {
        QFETCH(QString, runtime);
        cvn::test::TempTree tree;
        const QString shared = tree.make_folder("tmp");
        set_mode(shared, 01777);
        tree.make_folder("elsewhere");
        QVERIFY(QFile::link(tree.path("elsewhere"), tree.path("link")));
        runtime.replace("<tmp>", shared).replace("<link>", tree.path("link"));
        const uid_t user = ::getuid();

        const QString folder = cvn::platform::private_temp_folder({runtime, shared, user});
        QCOMPARE(folder, shared + "/corvane-" + QString::number(user));
        QCOMPARE(mode_of(folder), mode_t(0700));
        QCOMPARE(mode_of(shared), mode_t(01777));
    }

    void a_planted_folder_in_the_temporary_folder_is_refused()
    {
        cvn::test::TempTree tree;
        const QString shared = tree.make_folder("tmp");
        const uid_t user = ::getuid();
        const QString planted = shared + "/corvane-" + QString::number(user);
        QVERIFY(QFile::link(tree.make_folder("attacker"), planted));
        QVERIFY_THROWS_EXCEPTION(cvn::platform::SystemFailure,
                                 cvn::platform::private_temp_folder({QString(), shared, user}));
        // A folder under our name that someone else made is refused too.
        const uid_t victim = user + 1;
        tree.make_folder("tmp/corvane-" + QString::number(victim));
        QVERIFY_THROWS_EXCEPTION(cvn::platform::SystemFailure,
                                 cvn::platform::private_temp_folder({QString(), shared, victim}));
    }
};

CVN_TEST_MAIN(TestPrivateTempFolder)
#include "tst_private_temp_folder.moc"
