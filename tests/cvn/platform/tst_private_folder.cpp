// The folders of the user's own data: made 0700, an own loose one tightened,
// anything another user could reach into refused and left as it was.
#include "cvn/platform/private_folder.h"

#include "cvn/platform/system_failure.h"
#include "support/fixtures/file_modes.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <unistd.h>

namespace {

using cvn::test::mode_of;
using cvn::test::set_mode;

// Given as both user and group when the test runs as root and can really give a folder away.
constexpr uid_t NOBODY_UID = 65534;

// Folds both results into one text, so a data row can state acceptance and refusal in the same
// column. Only SystemFailure is caught; another exception escapes and fails the test.
QString refusal(const QString& path, uid_t owner)
{
    try {
        cvn::platform::make_private_folder(path, owner);
    } catch (const cvn::platform::SystemFailure& failure) {
        return QString::fromUtf8(failure.what());
    }
    return QStringLiteral("<accepted>");
}

}  // namespace

// Each row builds its own tree, so nothing carries over between rows. The expected mode is part of
// the check: an accepted folder must end at 0700, a refused one must keep what it had.
class TestPrivateFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_folder_is_made_private_or_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        // The placeholders stand for paths that exist only once a row has made its tree; the test
        // body fills them in.
        const QString unsafe = "Unsafe private folder: '<path>'";
        QTest::newRow("fresh, parents missing") << "fresh" << "<accepted>";
        QTest::newRow("ours at 0755") << "0755" << "<accepted>";
        QTest::newRow("ours without write access") << "0500" << "<accepted>";
        QTest::newRow("symlink to a folder of ours") << "symlink" << unsafe;
        QTest::newRow("owned by another user") << "other owner" << unsafe;
        QTest::newRow("a file in the way") << "file" << unsafe;
        QTest::newRow("a file where a parent belongs") << "file parent" << "Not a directory: '<root>/data/share'";
        QTest::newRow("shared like /tmp (sticky, writable by all)") << "shared" << unsafe;
        QTest::newRow("writable by the group") << "group writable" << unsafe;
    }

    void a_folder_is_made_private_or_refused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        // Under 022 a plain mkdir with 0777 would give 0755, so a result of 0700 cannot come from
        // a strict umask of whoever runs the tests.
        const cvn::test::ScopedUmask usual(022);
        cvn::test::TempTree tree;
        // Target of the link in the symlink row and the control in all the others.
        const QString own = tree.make_folder("own");
        set_mode(own, 0755);
        QString candidate = tree.path("data/share/Corvane");
        uid_t owner = ::getuid();
        if (kind == "0755" || kind == "0500" || kind == "shared" || kind == "group writable") {
            tree.make_folder("data/share/Corvane");
            // 01777 is the sticky bit plus access for all; the last value, 0770, belongs to the
            // group writable row.
            set_mode(candidate, kind == "0755" ? 0755 : kind == "0500" ? 0500 : kind == "shared" ? 01777 : 0770);
        } else if (kind == "symlink") {
            tree.make_folder("data/share");
            QVERIFY(QFile::link(own, candidate));
        } else if (kind == "other owner") {
            tree.make_folder("data/share/Corvane");
            // With the mode already right, ownership is the only thing left to refuse.
            set_mode(candidate, 0700);
            // As root the folder really changes hands; otherwise the caller
            // stands for another user of the same folder.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(candidate).constData(), NOBODY_UID, NOBODY_UID) == 0);
            else
                owner += 1;
        } else if (kind == "file") {
            tree.make_file("data/share/Corvane");
        } else if (kind == "file parent") {
            // A file named data keeps data/share from being made, which is why the expected
            // message names that parent and not the candidate.
            tree.make_file("data");
        }
        // Must be read before the call, as it is the expected mode of a refused candidate.
        // Accepted rows do not use it.
        const mode_t before = mode_of(candidate);
        outcome.replace("<path>", candidate).replace("<root>", tree.path());

        QCOMPARE(refusal(candidate, owner), outcome);
        // Acceptance sets the mode both ways: 0755 loses the bits of group and others, while 0500
        // gains write access for the owner. A refused 0770 stays 0770.
        QCOMPARE(mode_of(candidate), outcome == u"<accepted>" ? mode_t(0700) : before);
        // Control: the folder a link points to is never changed through it.
        QCOMPARE(mode_of(own), mode_t(0755));
    }

    void missing_parents_are_made_private_and_present_ones_kept()
    {
        const cvn::test::ScopedUmask usual(022);
        cvn::test::TempTree tree;
        const QString present = tree.make_folder("home");
        // Differs from 0700 on purpose: a call that tightened existing parents too would show
        // here.
        set_mode(present, 0755);
        cvn::platform::make_private_folder(tree.path("home/.local/share/Corvane"));
        QCOMPARE(mode_of(present), mode_t(0755));
        // Each missing level is checked, since private access on the last folder alone would leave
        // the parents at 0755 under this umask.
        for (const char* made : {"home/.local", "home/.local/share", "home/.local/share/Corvane"})
            QCOMPARE(mode_of(tree.path(made)), mode_t(0700));
    }
};

CVN_TEST_MAIN(TestPrivateFolder)
#include "tst_private_folder.moc"
