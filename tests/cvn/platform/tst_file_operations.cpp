// The file-system steps that moves, trash and outputs are built from: none of
// them may replace what is already there or leave half-made files behind.
#include "cvn/platform/copy_tree.h"
#include "cvn/platform/exclusive_publish.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/move_aside.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/remove_tree.h"
#include "cvn/platform/system_failure.h"

#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Rename = int (*)(const QString&, const QString&);

// Checks the small file-system steps one by one in a fresh temporary tree: renaming, moving aside,
// publishing, copying, removing and making folders. Many of the functions return 0 or an errno
// value, which is compared directly, while copy_tree throws. After a call the tests compare the
// whole listing of the folder, so a stray temporary file fails them as surely as a replaced one.
// The data-driven tests put two implementations, or two ways of failing, through the same
// expectations.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Looks at a link itself, not its target. The structure stays all zero when the path is missing.
struct stat status_of(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

}  // namespace

class TestFileOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renames_never_replace_data()
    {
        QTest::addColumn<bool>("with_renameat2");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");  // "" when none
        QTest::addColumn<int>("expected");
        // Both implementations go through the same five cases, so a system without renameat2 must
        // behave no differently.
        for (const bool native : {true, false}) {
            const char* how = native ? "renameat2" : "link fallback";
            QTest::addRow("%s: file onto nothing", how) << native << "file" << "" << 0;
            QTest::addRow("%s: folder onto nothing", how) << native << "folder" << "" << 0;
            QTest::addRow("%s: file onto a file", how) << native << "file" << "file" << EEXIST;
            // A plain rename() would replace an empty folder without complaint, so this case needs
            // its own refusal.
            QTest::addRow("%s: folder onto an empty folder", how) << native << "folder" << "empty folder" << EEXIST;
            // A check that follows links would find nothing at the destination, though the name is
            // taken.
            QTest::addRow("%s: file onto a dangling link", how) << native << "file" << "dangling" << EEXIST;
        }
    }

    void renames_never_replace()
    {
        QFETCH(bool, with_renameat2);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, expected);
        cvn::test::TempTree tree;
        if (source == "file")
            tree.make_file("from", "payload");
        else
            tree.make_file("from/inside", "payload");
        if (destination == "file")
            tree.make_file("to", "kept");
        else if (destination == "empty folder")
            tree.make_folder("to");
        else if (destination == "dangling")
            QVERIFY(QFile::link(tree.path("nowhere"), tree.path("to")));
        const QStringList before = entries(tree.path());

        const Rename rename = with_renameat2 ? cvn::platform::rename_no_replace : cvn::platform::link_rename_no_replace;
        // The error is the return value itself; the test does not look at errno.
        QCOMPARE(rename(tree.path("from"), tree.path("to")), expected);
        if (expected == 0) {
            // The old name must be gone as well. For the fallback this means that the first link
            // is removed once the second one stands.
            QCOMPARE(entries(tree.path()), QStringList{"to"});
            QCOMPARE(tree.read(source == "file" ? "to" : "to/inside"), QByteArray("payload"));
        } else {
            // After a refusal both names are still there, and the source keeps its payload.
            QCOMPARE(entries(tree.path()), before);
            QCOMPARE(tree.read(source == "file" ? "from" : "from/inside"), QByteArray("payload"));
            if (destination == "file")
                QCOMPARE(tree.read("to"), QByteArray("kept"));
        }
    }

    void moving_aside_takes_the_first_free_stamped_name()
    {
        cvn::test::TempTree tree;
        tree.make_file("p.json", "new");
        // 2024-03-01 08:00:00 in Singapore.
        const QDateTime now = QDateTime::fromString("2024-03-01T00:00:00Z", Qt::ISODate);
        // The plain stamp and "-2" are taken, so the next candidate, "-3", is the first free one.
        tree.make_file("p.json.unreadable-20240301-080000", "first");
        tree.make_file("p.json.unreadable-20240301-080000-2", "second");

        const QString aside = cvn::platform::move_aside(tree.path("p.json"), "unreadable", now);

        QCOMPARE(aside, tree.path("p.json.unreadable-20240301-080000-3"));
        QCOMPARE(tree.read("p.json.unreadable-20240301-080000-3"), QByteArray("new"));
        QCOMPARE(tree.read("p.json.unreadable-20240301-080000"), QByteArray("first"));
        QCOMPARE(tree.read("p.json.unreadable-20240301-080000-2"), QByteArray("second"));
        QVERIFY(!tree.exists("p.json"));
    }

    void moving_aside_gives_up_rather_than_replace()
    {
        cvn::test::TempTree tree;
        tree.make_file("p.json", "kept");
        const QDateTime now = QDateTime::fromString("2024-03-01T00:00:00Z", Qt::ISODate);
        tree.make_file("p.json.unreadable-20240301-080000");
        // Starts at 2 because the first candidate carries no number. Together with the file made
        // above, all MOVE_ASIDE_ATTEMPTS names are occupied.
        for (int attempt = 2; attempt <= cvn::platform::MOVE_ASIDE_ATTEMPTS; ++attempt)
            tree.make_file("p.json.unreadable-20240301-080000-" + QString::number(attempt));

        // An empty string reports the failure, and the file keeps its name and content.
        QCOMPARE(cvn::platform::move_aside(tree.path("p.json"), "unreadable", now), QString());
        QCOMPARE(tree.read("p.json"), QByteArray("kept"));
        // A missing source gives the same empty result, so the caller cannot tell the two cases
        // apart from the return value.
        QCOMPARE(cvn::platform::move_aside(tree.path("missing.json"), "unreadable", now), QString());
    }

    void publish_creates_a_complete_new_file()
    {
        cvn::test::TempTree tree;
        QCOMPARE(cvn::platform::publish_exclusive(tree.path("out.pdf"), "%PDF-1.7", 0600), 0);
        QCOMPARE(tree.read("out.pdf"), QByteArray("%PDF-1.7"));
        // 0600 holds no bits for group or others, so a usual umask takes nothing from it and the
        // mode can be compared exactly.
        QCOMPARE(status_of(tree.path("out.pdf")).st_mode & 0777, mode_t(0600));
        QCOMPARE(entries(tree.path()), QStringList{"out.pdf"});
    }

    void publish_through_a_redaction_stage_data()
    {
        QTest::addColumn<bool>("link_fails");
        QTest::newRow("published") << false;
        QTest::newRow("the link fails") << true;
    }

    // The staged ".cvn-redaction-<32 hex>.tmp" never outlives the call, and the
    // published file takes the mode less the umask.
    void publish_through_a_redaction_stage()
    {
        QFETCH(bool, link_fails);
        cvn::test::TempTree tree;
        const QString target = tree.path("erased.pdf");
        // Static, so that the two lambdas below can use the list without capturing it. It outlives
        // one data row and must be cleared before the next.
        static QStringList seen_while_linking;
        seen_while_linking.clear();
        static QString folder;
        folder = tree.path();
        // Lists the folder at the last moment before the link is made, when the staged file is
        // complete and the target does not exist yet, and then makes the real link.
        const cvn::platform::LinkCall spy = [](const char* existing, const char* created) {
            seen_while_linking = entries(folder);
            return ::link(existing, created);
        };
        // Fails the way link() does on a file system without hard links: -1 with errno set to
        // EPERM.
        const cvn::platform::LinkCall refuse = [](const char*, const char*) {
            seen_while_linking = entries(folder);
            errno = EPERM;
            return -1;
        };
        const int error = cvn::platform::publish_exclusive(target, "%PDF-1.7", 0666,
                                                           cvn::platform::StagedName::redaction,
                                                           link_fails ? refuse : spy);
        // One entry while linking: the staged file alone. The final name must not be visible
        // before its content is complete.
        QCOMPARE(seen_while_linking.size(), 1);
        QVERIFY2(cvn::platform::is_redaction_staged_name(seen_while_linking[0]), qPrintable(seen_while_linking[0]));
        QCOMPARE(error, link_fails ? EPERM : 0);
        QCOMPARE(cvn::platform::system_error_text(EPERM), QStringLiteral("Operation not permitted"));
        // On success the staged name is gone and the target stays; on failure both are absent.
        QCOMPARE(entries(tree.path()), link_fails ? QStringList() : QStringList{"erased.pdf"});
        if (!link_fails) {
            // The umask can be read only by setting it, so it is set to 0 for a moment and put
            // back at once.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            QCOMPARE(status_of(target).st_mode & 0777, mode_t(0666 & ~mask));
        }
    }

    // Written under a sibling and renamed in: only the file itself remains,
    // with the mode a plain creation gives.
    void write_new_file_never_replaces()
    {
        cvn::test::TempTree tree;
        QCOMPARE(cvn::platform::write_new_file(tree.path("out.pdf"), "first"), 0);
        QCOMPARE(entries(tree.path()), QStringList{"out.pdf"});
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022 this expects 0666 & ~022 = 0644.
        QCOMPARE(status_of(tree.path("out.pdf")).st_mode & 0777, mode_t(0666 & ~mask));
        // The name is now occupied, so the second write has to fail and leave the first content as
        // it is.
        QCOMPARE(cvn::platform::write_new_file(tree.path("out.pdf"), "second"), EEXIST);
        QCOMPARE(tree.read("out.pdf"), QByteArray("first"));
    }

    void publish_never_replaces_and_leaves_nothing_behind_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("renamed");  // write_new_file, else publish_exclusive
        // Both ways of publishing have to pass the same three obstacles with the same error
        // numbers.
        for (const bool renamed : {false, true}) {
            const char* how = renamed ? ", renamed in" : ", linked in";
            QTest::addRow("a file is there%s", how) << "file" << EEXIST << renamed;
            QTest::addRow("a dangling link is there%s", how) << "dangling" << EEXIST << renamed;
            QTest::addRow("the folder is missing%s", how) << "no folder" << ENOENT << renamed;
        }
    }

    void publish_never_replaces_and_leaves_nothing_behind()
    {
        QFETCH(QString, occupant);
        QFETCH(int, expected);
        QFETCH(bool, renamed);
        cvn::test::TempTree tree;
        QString target = tree.path("out.pdf");
        if (occupant == "file")
            tree.make_file("out.pdf", "old");
        else if (occupant == "dangling")
            QVERIFY(QFile::link(tree.path("nowhere"), target));
        else
            target = tree.path("missing/out.pdf");
        const QStringList before = entries(tree.path());

        QCOMPARE(renamed ? cvn::platform::write_new_file(target, "new") : cvn::platform::publish_exclusive(target, "new"),
                 expected);
        // In the row with the missing folder this also shows that the folder was not created on
        // the way.
        QCOMPARE(entries(tree.path()), before);
        if (occupant == "file")
            QCOMPARE(tree.read("out.pdf"), QByteArray("old"));
    }

    void copies_keep_content_modes_times_and_links()
    {
        cvn::test::TempTree tree;
        tree.make_file("from/a/script.sh", "#!/bin/sh\n");
        // 3 MiB and 17 bytes; with chunks of 1 MiB that makes three full ones and a short one.
        tree.make_file("from/big.bin", QByteArray(3 * 1024 * 1024 + 17, 'x'));
        QVERIFY(QFile::link("a/script.sh", tree.path("from/relative-link")));
        // The leading 4 is the setuid bit, which the copy is expected to drop.
        QVERIFY(::chmod(QFile::encodeName(tree.path("from/a/script.sh")).constData(), 04750) == 0);
        // Set last, since an ordinary user can add nothing to the folder afterwards. The copy
        // faces the same order: it has to fill its folder before giving it this mode.
        QVERIFY(::chmod(QFile::encodeName(tree.path("from/a")).constData(), 0500) == 0);
        // Access time first, then modification time; the check below looks at the whole seconds of
        // the second.
        const struct timespec times[2] = {{1000, 0}, {2000, 500}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(tree.path("from/big.bin")).constData(), times, 0) == 0);
        cvn::platform::TreeCopyOptions options;
        options.links = cvn::platform::TreeCopyOptions::Links::keep;
        options.chunk_bytes = 1024 * 1024;
        qint64 reported = 0;
        options.copied_bytes = [&](qint64 bytes) { reported += bytes; };

        cvn::platform::copy_tree(tree.path("from"), tree.path("to"), options);
        QCOMPARE(tree.read("to/a/script.sh"), QByteArray("#!/bin/sh\n"));
        QCOMPARE(tree.read("to/big.bin").size(), 3 * 1024 * 1024 + 17);
        // The script adds 10 bytes to the big file; the link adds none.
        QCOMPARE(reported, qint64(3 * 1024 * 1024 + 17 + 10));
        // symLinkTarget() answers with an absolute path. It lies below "to", so the link text was
        // kept relative and now points at the copied script.
        QCOMPARE(QFile::symLinkTarget(tree.path("to/relative-link")), tree.path("to/a/script.sh"));
        QVERIFY(QFileInfo(tree.path("to/relative-link")).isSymLink());
        // The setuid bit is never copied.
        QCOMPARE(status_of(tree.path("to/a/script.sh")).st_mode & 07777, mode_t(0750));
        QCOMPARE(status_of(tree.path("to/a")).st_mode & 07777, mode_t(0500));
        QCOMPARE(status_of(tree.path("to/big.bin")).st_mtim.tv_sec, 2000);
        // Gives write permission back to both folders so that the temporary tree can be removed.
        QVERIFY(::chmod(QFile::encodeName(tree.path("to/a")).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(tree.path("from/a")).constData(), 0700) == 0);
    }

    void copies_follow_links_but_not_loops()
    {
        cvn::test::TempTree tree;
        tree.make_file("outside/note.txt", "outside");
        tree.make_file("from/a/b.txt", "b");
        QVERIFY(QFile::link(tree.path("outside"), tree.path("from/to-outside")));
        // Leads back to a folder that contains it, so following it would never end. It is copied
        // as a link instead.
        QVERIFY(QFile::link(tree.path("from"), tree.path("from/a/back-up")));
        // There is nothing to follow here, so the link itself is copied and not reported as a
        // failure.
        QVERIFY(QFile::link(tree.path("nowhere"), tree.path("from/dangling")));

        cvn::platform::copy_tree(tree.path("from"), tree.path("to"));
        QCOMPARE(tree.read("to/to-outside/note.txt"), QByteArray("outside"));
        QVERIFY(!QFileInfo(tree.path("to/to-outside")).isSymLink());
        QVERIFY(QFileInfo(tree.path("to/a/back-up")).isSymLink());
        QVERIFY(QFileInfo(tree.path("to/dangling")).isSymLink());
    }

    void copies_merge_folders_and_replace_files_whole()
    {
        cvn::test::TempTree tree;
        tree.make_file("from/a.txt", "new");
        // Longer than the new content: writing over it without cutting it off would leave "newand
        // longer" or the like.
        tree.make_file("to/a.txt", "old and longer");
        tree.make_file("to/kept.txt", "kept");

        cvn::platform::copy_tree(tree.path("from"), tree.path("to"));
        QCOMPARE(tree.read("to/a.txt"), QByteArray("new"));
        QCOMPARE(tree.read("to/kept.txt"), QByteArray("kept"));
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(entries(tree.path("to")), (QStringList{"a.txt", "kept.txt"}));
    }

    void copies_stop_where_asked_and_leave_no_part_file()
    {
        cvn::test::TempTree tree;
        tree.make_file("from/a.txt", QByteArray(64, 'a'));
        tree.make_file("to/a.txt", "old");
        struct Stop {};
        cvn::platform::TreeCopyOptions options;
        // 64 bytes make four chunks of 16, so the stop at the third check falls in the middle of
        // the file.
        options.chunk_bytes = 16;
        int chunks = 0;
        options.check_cancel = [&](cvn::platform::CopyCheckpoint point) {
            if (point == cvn::platform::CopyCheckpoint::inside_file && ++chunks == 3)
                throw Stop{};
        };

        QVERIFY_THROWS_EXCEPTION(Stop, cvn::platform::copy_tree(tree.path("from"), tree.path("to"), options));
        // No further check ran after the one that threw.
        QCOMPARE(chunks, 3);
        QCOMPARE(entries(tree.path("to")), QStringList{"a.txt"});
        // The old file stays whole, because the new content goes to a part file that takes the
        // name only when finished.
        QCOMPARE(tree.read("to/a.txt"), QByteArray("old"));
    }

    void copies_refuse_what_they_cannot_copy()
    {
        cvn::test::TempTree tree;
        tree.make_folder("from");
        // Opening a pipe with no writer would block, so its type has to be checked before it is
        // read.
        QVERIFY(::mkfifo(QFile::encodeName(tree.path("from/pipe")).constData(), 0600) == 0);
        try {
            cvn::platform::copy_tree(tree.path("from"), tree.path("to"));
            QFAIL("a pipe was copied");
        } catch (const cvn::platform::SystemFailure& failure) {
            QCOMPARE(failure.error_number(), EOPNOTSUPP);
            QVERIFY2(failure.message().contains(tree.path("from/pipe")), qPrintable(failure.message()));
        }
        tree.make_file("same/a.txt", "a");
        // Both paths reach one and the same file through the linked folder; copying it onto itself
        // could destroy its content.
        QVERIFY(QFile::link(tree.path("same"), tree.path("alias")));
        QVERIFY_THROWS_EXCEPTION(cvn::OperationError,
                                 cvn::platform::copy_tree(tree.path("same/a.txt"), tree.path("alias/a.txt")));
        QCOMPARE(tree.read("same/a.txt"), QByteArray("a"));
    }

    void removal_never_follows_links()
    {
        cvn::test::TempTree tree;
        tree.make_file("outside/precious", "keep");
        tree.make_file("doomed/a/b/c");
        // Removal must delete the link and stop there. Entering it would empty the folder outside.
        QVERIFY(QFile::link(tree.path("outside"), tree.path("doomed/a/link")));
        QCOMPARE(cvn::platform::remove_tree(tree.path("doomed")), 0);
        QCOMPARE(entries(tree.path()), QStringList{"outside"});
        QCOMPARE(tree.read("outside/precious"), QByteArray("keep"));
        // The folder is gone, so a second call reports ENOENT and does not count as success.
        QCOMPARE(cvn::platform::remove_tree(tree.path("doomed")), ENOENT);
    }

    void folders_are_made_with_their_parents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expected");
        QTest::newRow("new with parents") << "a/b/c" << 0;
        QTest::newRow("already there") << "existing" << 0;
        // The two errors tell the cases apart: ENOTDIR for a file among the parents, EEXIST for a
        // file at the very place.
        QTest::newRow("a file in the way") << "file/below" << ENOTDIR;
        QTest::newRow("a file at the place") << "file" << EEXIST;
    }

    void folders_are_made_with_their_parents()
    {
        QFETCH(QString, path);
        QFETCH(int, expected);
        cvn::test::TempTree tree;
        tree.make_folder("existing");
        tree.make_file("file");
        QCOMPARE(cvn::platform::make_folders(tree.path(path)), expected);
        // A return of 0 promises a folder at the path, whether new or already there. In the
        // failing rows the file in the way must not have been replaced by one.
        QCOMPARE(QFileInfo(tree.path(path)).isDir(), expected == 0);
    }
};

CVN_TEST_MAIN(TestFileOperations)
#include "tst_file_operations.moc"
