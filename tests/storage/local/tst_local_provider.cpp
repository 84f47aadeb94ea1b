// The local disk provider: path confinement, listing, search order, trash and
// moves that never lose the destination or the source.
#include "storage/local/local_provider.h"

#include "cvn/errors.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/time_text.h"
#include "cvn/platform/user_folders.h"
#include "support/fixtures/local_search.h"
#include "support/fixtures/raw_names.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using cvn::LocalProvider;
using cvn::ProviderItem;
using cvn::test::paths_of;
using cvn::test::ScopedWorkingFolder;
using cvn::test::search_all;

namespace {

// 2024-03-01T00:00:00Z, which is 08:00 in Singapore.
constexpr qint64 MARCH_FIRST_2024 = 1709251200;

// Only the named error type is caught. Any other exception leaves the helper and fails the test,
// so a comparison of the text also checks the type. A call that throws nothing gives "<no
// failure>", which matches no real message.
template <typename Error, typename Call>
QString failure_text(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

QStringList names_of(const QList<ProviderItem>& items)
{
    QStringList names;
    for (const ProviderItem& item : items)
        names.push_back(item.name);
    return names;
}

void set_times(const QString& path, qint64 seconds)
{
    // The first entry is the access time and the second the modification time. With
    // AT_SYMLINK_NOFOLLOW a link gets the times itself and its target keeps its own.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

qint64 modified_seconds(const QString& path)
{
    struct stat info {};
    // lstat() describes a link and not its target. The -1 for a missing path equals none of the
    // times the tests expect, so a lost item shows up as a wrong time.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mtim.tv_sec : -1;
}

// Every entry below `folder` with the content of its files and link targets,
// so "as it was" can be compared after a failed operation.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    // Hidden and System bring in dot files, pipes and links whose target is missing. Links to
    // folders are listed but not entered, as FollowSymlinks is not given.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = path.mid(folder.size() + 1);
        // Links have to be tested first, because isDir() and isFile() answer for the link's
        // target. A pipe fits none of the branches and is recorded by name only, which avoids
        // opening it and waiting for a writer.
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            line += '/';
        else if (info.isFile()) {
            QFile file(path);
            line += QStringLiteral(" = ") + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "?");
        }
        entries.push_back(line);
    }
    // A directory returns its entries in no fixed order, so two snapshots are comparable only
    // after sorting.
    entries.sort();
    return entries;
}

// Renames as the system does, except the steps that `fault` answers with an errno.
LocalProvider::RenameFunction failing_rename(std::function<int(const QString& from, const QString& to)> fault)
{
    // A fault other than 0 is returned without touching the disk, just as a failed system call
    // would report it. With 0 the real rename runs. The tests' faults capture locals by reference,
    // so those must outlive the provider.
    return [fault = std::move(fault)](const QString& from, const QString& to, LocalProvider::RenameMode mode) {
        if (const int error = fault(from, to); error != 0)
            return error;
        return LocalProvider::system_rename(from, to, mode);
    };
}

// The source and destination of a move test: "new" content moves onto "old".
void make_item(cvn::test::TempTree& tree, const QString& name, const QString& kind, const QByteArray& content)
{
    // A folder "src" with content "new" gets src/new.txt and src/inner/deep.txt. The kind "none"
    // matches neither branch and creates nothing, which gives the tests a free destination.
    if (kind == QLatin1String("file")) {
        tree.make_file(name, content);
    } else if (kind == QLatin1String("folder")) {
        tree.make_file(name + "/" + QString::fromLatin1(content) + ".txt", content);
        tree.make_file(name + "/inner/deep.txt", content);
    }
}

bool has_content(const cvn::test::TempTree& tree, const QString& name, const QString& kind, const QByteArray& content)
{
    if (kind == QLatin1String("file"))
        return QFileInfo(tree.path(name)).isFile() && tree.read(name) == content;
    // For a folder, the other side's file must also be absent: after "new" replaces "old", a
    // remaining old.txt would mean that the two folders were merged.
    const QString other = content == "new" ? QStringLiteral("/old.txt") : QStringLiteral("/new.txt");
    return QFileInfo(tree.path(name)).isDir() && tree.read(name + "/" + QString::fromLatin1(content) + ".txt") == content
           && tree.read(name + "/inner/deep.txt") == content && !tree.exists(name + other);
}

// A folder on another file system than the temporary folder, when this machine has one.
std::unique_ptr<QTemporaryDir> folder_on_another_file_system()
{
    struct stat temp {};
    struct stat shm {};
    // Two paths lie on one file system when their device numbers are equal. If either cannot be
    // read or both are equal, the result is null and the caller skips its test.
    if (::stat(QFile::encodeName(QDir::tempPath()).constData(), &temp) != 0 || ::stat("/dev/shm", &shm) != 0
        || temp.st_dev == shm.st_dev)
        return nullptr;
    // The X's are replaced by random characters to make the name unique, and QTemporaryDir removes
    // the folder with its content when the caller's pointer goes away.
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/cvn-other-fs-XXXXXX"));
    return dir->isValid() ? std::move(dir) : nullptr;
}

}  // namespace

// The tests run against real files in a temporary tree that serves as the provider's root.
// Failures that are hard to cause on a real disk come in through the rename function given to the
// constructor, and most checks of "nothing changed" compare a snapshot from before with one from
// after.
class TestLocalProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- _full -------------------------------------------------------------

    void full_paths_resolve_inside_the_root_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // relative to the root
        QTest::newRow("empty") << "" << "";
        QTest::newRow("single dot") << "." << "";
        QTest::newRow("step back inside") << "a/../b" << "b";
        QTest::newRow("backslash separators") << "a\\b" << "a/b";
        // File names may begin and end with blanks on Linux, so trimming the path would reach
        // another file.
        QTest::newRow("blanks are part of the names") << "  a/b  " << "  a/b  ";
        QTest::newRow("doubled and trailing slashes") << "a//b/" << "a/b";
    }

    void full_paths_resolve_inside_the_root()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        const LocalProvider provider(tree.path());
        // The root itself comes back without a trailing slash, so the empty case cannot simply
        // append "/" and the expected part.
        QCOMPARE(provider._full(path), expected.isEmpty() ? tree.path() : tree.path() + "/" + expected);
    }

    void full_paths_that_escape_are_refused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("two dots") << "..";
        QTest::newRow("drive with slash") << "C:/x";
        QTest::newRow("drive-relative") << "D:x";
        QTest::newRow("drive with backslash") << "c:\\x";
        // The path begins inside the root and leaves it only at the second "..": a, back to the
        // root, then above it. A test of the first component alone would miss it.
        QTest::newRow("hidden parent") << "a/../../x";
        QTest::newRow("absolute elsewhere") << "/etc/passwd";
        // For a root /tmp/abc this becomes /tmp/abc-other. It begins with the same characters, so
        // comparing text without the separating slash would take it for a path inside the root.
        QTest::newRow("sibling sharing the root's name") << "../<root name>-other";
    }

    void full_paths_that_escape_are_refused()
    {
        QFETCH(QString, path);
        cvn::test::TempTree tree;
        const LocalProvider provider(tree.path());
        // The root's name is known only once the tree exists, so the row carries a placeholder
        // that is filled in here.
        path.replace(QStringLiteral("<root name>"), QFileInfo(tree.path()).fileName());
        QCOMPARE(failure_text<cvn::ValueError>([&] { provider._full(path); }), QStringLiteral("Path escapes local root"));
    }

    void full_paths_below_the_file_system_root_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "/";
        // Below "/" an absolute path names something inside the root and is accepted, unlike
        // "/etc/passwd" under a temporary root.
        QTest::newRow("leading slash") << "/etc" << "/etc";
        QTest::newRow("leading backslash") << "\\etc\\hosts" << "/etc/hosts";
        // The parent of "/" is "/" itself, so this step cannot escape and is no error.
        QTest::newRow("two dots stay at the top") << ".." << "/";
        QTest::newRow("relative") << "home/../etc" << "/etc";
    }

    void full_paths_below_the_file_system_root()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const LocalProvider provider;
        QCOMPARE(provider.root(), QStringLiteral("/"));
        QCOMPARE(provider._full(path), expected);
        // A drive letter is refused even here, where no path can leave the root, and is not taken
        // as a folder called "C:".
        QCOMPARE(failure_text<cvn::ValueError>([&] { provider._full(QStringLiteral("C:/x")); }),
                 QStringLiteral("Path escapes local root"));
    }

    // ---- list --------------------------------------------------------------

    void list_of_a_missing_folder_or_a_file_is_empty()
    {
        cvn::test::TempTree tree;
        tree.make_file("plain.txt", "x");
        LocalProvider provider(tree.path());
        QVERIFY(provider.list("missing").isEmpty());
        QVERIFY(provider.list("plain.txt").isEmpty());
        // A path that goes on below a file fails in the system with another error than a missing
        // one, and still has to give an empty list. Only other errors are reported, as in the test
        // of the unreadable folder.
        QVERIFY(provider.list("plain.txt/below").isEmpty());
    }

    void list_puts_folders_first_then_lower_cased_names()
    {
        cvn::test::TempTree tree;
        for (const char* file : {"b", "A", "a.txt", "C.md"})
            tree.make_file(QLatin1String(file));
        for (const char* folder : {"z", "Y", "photos", "Photos"})
            tree.make_folder(QLatin1String(folder));
        LocalProvider provider(tree.path());

        QStringList names = names_of(provider.list());
        QCOMPARE(names.size(), 8);
        // "Photos" and "photos" are two folders; their order is the directory's.
        QVERIFY(names.mid(0, 2).contains("Photos") && names.mid(0, 2).contains("photos"));
        // The rest is fully ordered: folders Y and z, then the files. Compared in lower case "a"
        // comes before "a.txt", and "C.md" comes last although a capital C has a lower character
        // code than "b".
        QCOMPARE(names.mid(2), (QStringList{"Y", "z", "A", "a.txt", "b", "C.md"}));
    }

    void list_hides_only_our_own_part_files()
    {
        const QString hex = "0123456789abcdef0123456789abcdef";
        cvn::test::TempTree tree;
        // Only the first name is hidden: a dot, exactly 32 lower-case hex digits and ".part". The
        // others miss the form by having no digits, one digit too many or capital letters.
        for (const QString& file : QStringList{"big.bin." + hex + ".part", "big.bin", "notes.part", "x." + hex + "0.part",
                                    "x." + hex.toUpper() + ".part"})
            tree.make_file(file);
        // A folder is listed even when its name has the full form, since only files are hidden.
        tree.make_folder("folder." + hex + ".part");
        LocalProvider provider(tree.path());

        // The last two names agree in lower case up to the 32nd digit. Then one has "." and the
        // other "0", and the dot sorts first.
        QCOMPARE(names_of(provider.list()), (QStringList{"folder." + hex + ".part", "big.bin", "notes.part",
                                                         "x." + hex.toUpper() + ".part", "x." + hex + "0.part"}));
    }

    void list_reports_paths_sizes_and_times()
    {
        cvn::test::TempTree tree;
        tree.make_file("docs/notes.txt", "hello");
        tree.make_folder("docs/sub");
        tree.make_file("elsewhere/target.bin", "0123456789");
        set_times(tree.path("docs/notes.txt"), MARCH_FIRST_2024);
        QVERIFY(QFile::link(tree.path("elsewhere/target.bin"), tree.path("docs/link-to-file")));
        QVERIFY(QFile::link(tree.path("elsewhere"), tree.path("docs/link-to-folder")));
        QVERIFY(QFile::link(tree.path("docs/gone"), tree.path("docs/dangling")));
        LocalProvider provider(tree.path());

        // The trailing backslash counts as a separator, and the paths that come back use "/" all
        // the same.
        const QList<ProviderItem> items = provider.list("docs\\");
        // The dangling link is left out, as it has no target to describe. The link to a folder is
        // sorted among the folders.
        QCOMPARE(names_of(items), (QStringList{"link-to-folder", "sub", "link-to-file", "notes.txt"}));
        QCOMPARE(items[0].path, QStringLiteral("docs/link-to-folder"));
        QVERIFY(items[0].is_dir);
        QCOMPARE(items[1].size, 0);
        QVERIFY(!items[2].is_dir);
        QCOMPARE(items[2].size, 10);  // the link is followed
        const ProviderItem& notes = items[3];
        QCOMPARE(notes.path, QStringLiteral("docs/notes.txt"));
        QCOMPARE(notes.size, 5);
        // The file was set to midnight UTC. Times are shown for Singapore, eight hours ahead,
        // whatever zone the machine is in.
        QCOMPARE(notes.modified, QStringLiteral("2024-03-01 08:00:00"));
        // Birth times exist where the file system keeps them.
        QVERIFY2(notes.created == "-" || cvn::platform::parse_time_text(notes.created), qPrintable(notes.created));
        QVERIFY(notes.location.isEmpty());
    }

    // Two rows show as "a\uFFFD.txt"; only the one truly so named has a path
    // that names it.
    void names_that_are_not_text_are_marked()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("mixed");
        QVERIFY(cvn::test::make_raw_file(folder, cvn::test::NOT_TEXT_NAME, "raw"));
        QVERIFY(cvn::test::make_raw_file(folder, cvn::test::REPLACEMENT_NAME, "valid"));
        LocalProvider provider(tree.path());
        const QString shown = QString::fromUtf8(cvn::test::REPLACEMENT_NAME);

        // Listing and searching have to mark such names alike, so both results go through the same
        // checks. The pattern "a*.txt" fits the name as shown, which both files share.
        for (const QList<ProviderItem>& rows : {provider.list("mixed"), search_all(provider, "a*.txt")}) {
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows[0].name, shown);
            QCOMPARE(rows[1].name, shown);
            // Adding the two flags gives 1 only if exactly one row is marked. Which row comes
            // first is left open, because equal names have no defined order.
            QCOMPARE(rows[0].name_not_text + rows[1].name_not_text, 1);
            const ProviderItem& real = rows[0].name_not_text ? rows[1] : rows[0];
            QCOMPARE(real.path, "mixed/" + shown);
            // Reading through the reported path proves that it leads to the validly named file and
            // not to its look-alike.
            QCOMPARE(tree.read(real.path), QByteArray("valid"));
        }
    }

    void list_of_an_unreadable_folder_fails()
    {
        cvn::test::TempTree tree;
        // A link to itself cannot be resolved by anyone, so this fails even for a superuser, whom
        // missing read permission would not stop.
        QVERIFY(QFile::link(tree.path("loop"), tree.path("loop")));
        LocalProvider provider(tree.path());
        QCOMPARE(failure_text<cvn::OperationError>([&] { provider.list("loop"); }),
                 QStringLiteral("Cannot read local folder: Too many levels of symbolic links"));
    }

    // ---- iter_search -------------------------------------------------------

    void search_matches_names_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("wildcard matches the whole name") << "*.PDF" << QStringList{"report.pdf"};
        // Without a wildcard the text may stand anywhere in the name, and case is ignored, so
        // "PDF" finds report.pdf and report.pdf.bak too.
        QTest::newRow("plain text matches a part") << "PDF" << QStringList{"Old-PDF.txt", "report.pdf", "report.pdf.bak"};
        QTest::newRow("blanks around the query") << "  notes  " << QStringList{"Notes.md"};
        QTest::newRow("one-character wildcard") << "report.pd?" << QStringList{"report.pdf"};
        QTest::newRow("character set") << "[no]*" << QStringList{"Notes.md", "Old-PDF.txt"};
        // Case is ignored inside a set as well: Notes.md, Old-PDF.txt and both report files begin
        // with an excluded letter, which leaves "sub" and "x[1].txt". Folders are hits like files.
        QTest::newRow("negated set") << "[!nor]*" << QStringList{"sub", "x[1].txt"};
        // With no closing bracket there is no set, so "[" stands for itself and the pattern asks
        // for names that begin with "x[1".
        QTest::newRow("unclosed bracket is a character") << "x[1*" << QStringList{"x[1].txt"};
        // Once trimmed the query is empty, and an empty query must find nothing; as a part of a
        // name it would match every entry.
        QTest::newRow("only blanks") << "   " << QStringList{};
    }

    void search_matches_names()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        cvn::test::TempTree tree;
        for (const char* name : {"report.pdf", "report.pdf.bak", "Notes.md", "sub/Old-PDF.txt", "x[1].txt"})
            tree.make_file(QLatin1String(name));
        LocalProvider provider(tree.path());
        QStringList found = names_of(search_all(provider, query));
        // The order of the hits has tests of its own, so it is sorted away here. Capitals sort
        // first, which puts Old-PDF.txt before report.pdf.
        found.sort();
        QCOMPARE(found, expected);
    }

    void search_hits_carry_path_location_and_details()
    {
        cvn::test::TempTree tree;
        tree.make_file("top-match.txt", "12345");
        tree.make_folder("a/b/match-folder");
        tree.make_file("linked/inside-match.txt");
        set_times(tree.path("top-match.txt"), MARCH_FIRST_2024);
        QVERIFY(QFile::link(tree.path("linked"), tree.path("a/match-link")));
        LocalProvider provider(tree.path());

        QList<ProviderItem> hits = search_all(provider, "match");
        std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) { return x.path < y.path; });
        // The link is a hit itself but is not followed: "inside-match" is found once, in place.
        QCOMPARE(paths_of(hits), (QStringList{"a/b/match-folder", "a/match-link", "linked/inside-match.txt",
                                              "top-match.txt"}));
        QCOMPARE(hits[0].location, QStringLiteral("a/b"));
        QVERIFY(hits[0].is_dir);
        QCOMPARE(hits[0].size, 0);
        QCOMPARE(hits[1].location, QStringLiteral("a"));
        // A search reports a link to a folder as no folder, while list() reports one as a folder.
        // This goes with the search not entering links.
        QVERIFY(!hits[1].is_dir);
        // A hit directly in the root has no parent path to show, so its location is "/" and not
        // empty.
        QCOMPARE(hits[3].location, QStringLiteral("/"));
        QCOMPARE(hits[3].size, 5);
        QCOMPARE(hits[3].modified, QStringLiteral("2024-03-01 08:00:00"));
    }

    void search_reaches_the_working_folder_then_user_folders_and_hidden_last()
    {
        cvn::test::TempTree tree;
        // The names are chosen so that the expected order differs from a plain walk: the working
        // folder and Documents come before aaa, and the names beginning with "$" or a dot come
        // last.
        for (const char* file : {"work/hit-work", "home/Documents/hit-documents", "Music/hit-music", "aaa/hit-aaa",
                                 "home/zz/hit-home", "$Stash/hit-dollar", ".hidden/hit-dot"})
            tree.make_file(QLatin1String(file));
        tree.make_folder("home/Desktop");
        cvn::test::ScopedEnvironment environment;
        // The provider finds the user's folders through HOME, so this moves Documents and Desktop
        // into the tree and keeps the real profile out of the test.
        environment.set("HOME", tree.path("home"));
        // Declared after the tree and therefore destroyed before it, so the process is not meant
        // to stand in a folder that is being removed.
        const ScopedWorkingFolder working(tree.path("work"));
        LocalProvider provider(tree.path());

        // Each folder once, although home/Documents is reached both as a start
        // folder and from the root.
        QCOMPARE(paths_of(search_all(provider, "hit-")),
                 (QStringList{"work/hit-work", "home/Documents/hit-documents", "Music/hit-music", "aaa/hit-aaa",
                              "home/zz/hit-home", "$Stash/hit-dollar", ".hidden/hit-dot"}));
    }

    void search_heads_for_the_profile_when_the_working_folder_is_elsewhere()
    {
        cvn::test::TempTree tree;
        for (const char* file : {"aaa/hit-aaa", "users/me/zz/hit-profile", ".config/hit-dot"})
            tree.make_file(QLatin1String(file));
        cvn::test::ScopedEnvironment environment;
        environment.set("HOME", tree.path("users/me"));
        LocalProvider provider(tree.path());
        // The process's own working folder lies outside the root and gives no start. The profile
        // is then searched first, so zz comes before aaa, and .config still comes last.
        QCOMPARE(paths_of(search_all(provider, "hit-")),
                 (QStringList{"users/me/zz/hit-profile", "aaa/hit-aaa", ".config/hit-dot"}));
    }

    void search_keeps_folders_differing_only_in_case_apart()
    {
        cvn::test::TempTree tree;
        // Needs a file system that tells case apart. If the search remembered visited folders in
        // lower case, it would take the second one for the first and lose pic-2.jpg.
        tree.make_file("Data/Photos/pic-1.jpg");
        tree.make_file("Data/photos/pic-2.jpg");
        LocalProvider provider(tree.path());
        QStringList found = paths_of(search_all(provider, "pic-"));
        found.sort();
        QCOMPARE(found, (QStringList{"Data/Photos/pic-1.jpg", "Data/photos/pic-2.jpg"}));
    }

    void search_stops_when_the_receiver_declines()
    {
        cvn::test::TempTree tree;
        for (const char* file : {"one.log", "a/two.log", "b/three.log"})
            tree.make_file(QLatin1String(file));
        LocalProvider provider(tree.path());
        // Shows that three hits are there to be had, so the single call below is due to the
        // receiver's answer and not to a lack of matches.
        QCOMPARE(search_all(provider, "*.log").size(), 3);

        int calls = 0;
        provider.iter_search("*.log", [&](const ProviderItem&) {
            ++calls;
            return false;
        });
        QCOMPARE(calls, 1);
    }

    void a_cancel_stops_the_search_inside_a_large_folder_without_hits()
    {
        cvn::test::TempTree tree;
        constexpr int FILES = 5000;
        for (int i = 0; i < FILES; ++i)
            tree.make_file(QStringLiteral("big/f%1.dat").arg(i));
        // The root is the large folder itself, so the walk opens one folder only and cannot notice
        // the cancel on its way into another.
        LocalProvider provider(tree.path("big"));
        // The cancel comes after the folder was opened: only a test between
        // its entries can see it, since no hit and no other folder follows.
        int polls = 0;
        cvn::OperationContext context;
        // The first poll answers "not cancelled" and the second answers "cancelled", so the search
        // must ask at least twice within this folder.
        context.cancelled = [&] { return ++polls > 1; };
        int hits = 0;
        // A cancel has to surface as an exception. A normal return would look like a finished
        // search without hits.
        QVERIFY_THROWS_EXCEPTION(cvn::OperationCancelled, provider.iter_search("*.pdf", [&](const ProviderItem&) {
            ++hits;
            return true;
        }, context));
        QCOMPARE(hits, 0);
        // Exactly two polls mean that the search gave up at the first positive answer and did not
        // ask again.
        QCOMPARE(polls, 2);

        // Control: uncancelled, the same walk tests the cancel a few times and ends.
        polls = 0;
        // The count never drops below zero, so this never cancels and only counts how often the
        // search asks.
        context.cancelled = [&] { return ++polls < 0; };
        provider.iter_search("*.pdf", [](const ProviderItem&) { return true; }, context);
        // With whole-number division 5000 / 2048 is 2, so at least 3 polls are required: one to
        // begin with and one for each full block of entries.
        QVERIFY2(polls >= 1 + FILES / 2048, qPrintable(QString::number(polls)));
    }

    void search_from_the_file_system_root_skips_pseudo_file_systems_data()
    {
        QTest::addColumn<QString>("pseudo");
        for (const char* folder : {"/proc", "/sys", "/dev", "/run"})
            QTest::newRow(folder) << QString::fromLatin1(folder);
    }

    void search_from_the_file_system_root_skips_pseudo_file_systems()
    {
        QFETCH(QString, pseudo);
        // System is needed to see device nodes, pipes and sockets, which may be all that such a
        // folder holds. An empty folder offers no name to search for, so the test is skipped.
        const QStringList entries = QDir(pseudo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        if (entries.isEmpty())
            QSKIP("this machine has nothing in that folder");
        // The working folder is searched first: were the pseudo file system
        // entered, its entry would be the first hit. The search stops at the
        // first hit, so nothing else of the real disk is walked.
        const QString needle = entries.first();
        cvn::test::TempTree tree;
        // A file of the same name waits on the desktop, the next place to be searched. It ends the
        // search quickly when the pseudo file system is left out as it should be.
        tree.make_file("home/Desktop/" + needle);
        cvn::test::ScopedEnvironment environment;
        environment.set("HOME", tree.path("home"));
        const ScopedWorkingFolder working(pseudo);
        LocalProvider provider;

        QString first;
        provider.iter_search(needle, [&](const ProviderItem& hit) {
            first = hit.path;
            return false;
        });
        // The hit's path is relative to the root "/", so the leading slash of the tree's absolute
        // path is cut off before comparing.
        QCOMPARE(first, tree.path("home/Desktop/" + needle).mid(1));
    }

    // ---- refusals and missing paths ---------------------------------------

    void the_root_is_never_removed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::newRow("delete the root") << "delete" << "";
        QTest::newRow("trash the root") << "trash" << ".";
        // No folder "a" exists. The path is resolved as text to the root, and the guard has to
        // judge that result and not the spelling.
        QTest::newRow("move the root") << "move" << "a/..";
    }

    void the_root_is_never_removed()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        cvn::test::TempTree tree;
        tree.make_file("keep.txt", "kept");
        cvn::test::ScopedEnvironment environment;
        // Keeps the trash inside the temporary tree, so that trashing by mistake would not touch
        // the user's real trash.
        environment.set("LOCALAPPDATA", tree.path("appdata"));
        LocalProvider provider(tree.path());
        const QString text = failure_text<cvn::PermissionError>([&] {
            if (operation == "delete")
                provider.delete_item(path);
            else if (operation == "trash")
                provider.trash(path);
            else
                provider.move(path, "elsewhere", true);
        });
        QCOMPARE(text, QStringLiteral("Folder not allowed to be deleted"));
        QCOMPARE(tree.read("keep.txt"), QByteArray("kept"));
    }

    void missing_paths_give_false()
    {
        cvn::test::TempTree tree;
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", tree.path("appdata"));
        LocalProvider provider(tree.path());
        QVERIFY(!provider.exists("nothing"));
        QVERIFY(!provider.delete_item("nothing"));
        QVERIFY(!provider.trash("nothing"));
        // Overwrite is on and the destination is free, so only the missing source can stop the
        // move. No parent or destination may appear on the way, which the last check confirms.
        QVERIFY(!provider.move("nothing", "there", true));
        QVERIFY(!provider.set_modified("nothing", "2024-03-01 08:00:00"));
        QVERIFY(!tree.exists("there"));
    }

    // ---- exists and delete -------------------------------------------------

    void delete_removes_the_item_but_never_what_a_link_points_to()
    {
        cvn::test::TempTree tree;
        tree.make_file("outside/precious.txt", "keep");
        tree.make_file("doomed/a/b.txt");
        // The link sits inside the folder to be deleted and leads out of it. Recursive deletion
        // must remove the link itself and never walk through it into "outside".
        QVERIFY(QFile::link(tree.path("outside"), tree.path("doomed/link")));
        QVERIFY(QFile::link(tree.path("missing"), tree.path("dangling")));
        tree.make_file("single.txt");
        LocalProvider provider(tree.path());

        // exists() looks at the link and not at its target. Otherwise a dangling link would count
        // as missing and could not be deleted.
        QVERIFY(provider.exists("dangling"));
        QVERIFY(provider.delete_item("doomed"));
        QVERIFY(provider.delete_item("single.txt"));
        QVERIFY(provider.delete_item("dangling"));
        QCOMPARE(snapshot(tree.path()), (QStringList{"outside/", "outside/precious.txt = keep"}));
    }

    // ---- trash -------------------------------------------------------------

    void trash_moves_the_item_beside_a_restore_note_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("file") << "docs/report.txt";
        QTest::newRow("folder") << "docs/Project";
    }

    void trash_moves_the_item_beside_a_restore_note()
    {
        QFETCH(QString, item);
        cvn::test::TempTree tree;
        tree.make_file("docs/report.txt", "content");
        tree.make_file("docs/Project/inner.txt", "inner");
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", tree.path("appdata"));
        // The root is given with a step back in it, yet the restore note must hold the item's
        // plain path, as compared further down.
        LocalProvider provider(tree.path("docs/.."));
        const QStringList before = snapshot(tree.path(item));

        // Two stamps taken around the call bracket the one in the trashed name. They have a fixed
        // width and run from year to second, so comparing them as text compares the times.
        const QString earliest = cvn::platform::singapore_stamp(QDateTime::currentDateTimeUtc(), "yyyyMMdd-HHmmss");
        QVERIFY(provider.trash(item));
        const QString latest = cvn::platform::singapore_stamp(QDateTime::currentDateTimeUtc(), "yyyyMMdd-HHmmss");

        QCOMPARE(LocalProvider::trash_root(), tree.path("appdata/Wayfold/Trash"));
        QVERIFY(!tree.exists(item));
        const QString name = QFileInfo(item).fileName();
        const QStringList entries = QDir(tree.path("appdata/Wayfold/Trash")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(entries.size(), 2);
        // The name is built from the stamp, eight hex digits and the original name, for instance
        // 20240301-080000-0123abcd-report.txt. Escaping keeps the dot in "report.txt" from
        // matching any character.
        const QRegularExpression form("^(\\d{8}-\\d{6})-[0-9a-f]{8}-" + QRegularExpression::escape(name) + "$");
        const QRegularExpressionMatch match = form.match(entries[0]);
        QVERIFY2(match.hasMatch(), qPrintable(entries.join(", ")));
        QVERIFY(match.captured(1) >= earliest && match.captured(1) <= latest);
        // entryList() sorts by name, and the note's name is the item's with a suffix, so the item
        // comes first.
        QCOMPARE(entries[1], entries[0] + ".restore.txt");
        QCOMPARE(tree.read("appdata/Wayfold/Trash/" + entries[1]), tree.path(item).toUtf8());
        QCOMPARE(snapshot(tree.path("appdata/Wayfold/Trash/" + entries[0])), before);
        // In QFile::Permissions the last two hex digits hold the rights of the group and of
        // others. Both must be zero, as the trash holds files that may have been private where
        // they came from.
        QCOMPARE(QFileInfo(tree.path("appdata/Wayfold/Trash")).permissions() & 0x0077, QFile::Permissions());
    }

    void trash_without_local_app_data_lives_in_the_data_folder()
    {
        cvn::test::TempTree tree;
        tree.make_file("old.txt", "x");
        cvn::test::ScopedEnvironment environment;
        // An empty value has to count like an unset one. Taken literally it would put the trash at
        // "/Wayfold/Trash".
        environment.set("LOCALAPPDATA", "");
        environment.set("XDG_DATA_HOME", tree.path("data"));
        LocalProvider provider(tree.path());

        QCOMPARE(LocalProvider::trash_root(), tree.path("data/Wayfold/Trash"));
        QVERIFY(provider.trash("old.txt"));
        // Two files are expected, the item and its restore note.
        QCOMPARE(QDir(tree.path("data/Wayfold/Trash")).entryList(QDir::Files).size(), 2);

        environment.unset("LOCALAPPDATA");
        environment.unset("XDG_DATA_HOME");
        // With both variables gone the usual default of XDG_DATA_HOME applies, ~/.local/share. The
        // next check rules out the temporary folder, which systems may empty at any time.
        QCOMPARE(LocalProvider::trash_root(), QDir::homePath() + "/.local/share/Wayfold/Trash");
        QVERIFY(!LocalProvider::trash_root().startsWith(QDir::tempPath() + "/Wayfold"));
    }

    void trash_onto_another_file_system_copies_then_removes()
    {
        const auto other = folder_on_another_file_system();
        if (!other)
            QSKIP("this machine has no second file system for the temporary folder (/dev/shm)");
        cvn::test::TempTree tree;
        tree.make_file("Project/a/b.txt", "nested");
        const QStringList before = snapshot(tree.path("Project"));
        cvn::test::ScopedEnvironment environment;
        // The trash now lies on another file system, where a rename is refused with EXDEV. This
        // exercises the real copy and removal, with no injected fault.
        environment.set("LOCALAPPDATA", other->path());
        LocalProvider provider(tree.path());

        QVERIFY(provider.trash("Project"));
        QVERIFY(!tree.exists("Project"));
        const QDir trash(other->path() + "/Wayfold/Trash");
        // Only folders are listed, because the restore note beside the trashed folder is a file
        // and would make a second entry.
        const QStringList entries = trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(snapshot(trash.filePath(entries[0])), before);
    }

    // Across file systems the trash copies: names that are not text keep their bytes.
    void trash_onto_another_file_system_keeps_name_bytes()
    {
        const auto other = folder_on_another_file_system();
        if (!other)
            QSKIP("this machine has no second file system for the temporary folder (/dev/shm)");
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("Mixed");
        // As text both names read the same. A copy that passed them through QString would write
        // both files to one name and lose one of them.
        QVERIFY(cvn::test::make_raw_file(folder, cvn::test::NOT_TEXT_NAME, "raw"));
        QVERIFY(cvn::test::make_raw_file(folder, cvn::test::REPLACEMENT_NAME, "valid"));
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", other->path());
        LocalProvider provider(tree.path());

        QVERIFY(provider.trash("Mixed"));
        const QDir trash(other->path() + "/Wayfold/Trash");
        const QStringList entries = trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(entries.size(), 1);
        const QString trashed = trash.filePath(entries[0]);
        // The names are compared as raw bytes, since a comparison as text could not tell the two
        // apart.
        QCOMPARE(cvn::test::raw_entries(trashed), (QList<QByteArray>{cvn::test::REPLACEMENT_NAME, cvn::test::NOT_TEXT_NAME}));
        QCOMPARE(cvn::test::read_raw(trashed, cvn::test::NOT_TEXT_NAME), QByteArray("raw"));
        QCOMPARE(cvn::test::read_raw(trashed, cvn::test::REPLACEMENT_NAME), QByteArray("valid"));
        QVERIFY(!tree.exists("Mixed"));
    }

    // ---- move --------------------------------------------------------------

    void move_refuses_an_existing_destination_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("message");
        // The message repeats the path as the caller wrote it, "./old.txt", and not its cleaned or
        // absolute form.
        QTest::newRow("file onto a file without overwrite")
            << "new.txt" << "./old.txt" << false << "Destination already exists: ./old.txt";
        QTest::newRow("folder onto a folder without overwrite")
            << "newdir" << "olddir" << false << "Destination already exists: olddir";
        // Overwrite does not allow a single file to replace a whole folder. The opposite case, a
        // folder onto a file, is allowed and tested with the replacing moves.
        QTest::newRow("file onto a folder with overwrite")
            << "new.txt" << "olddir" << true << "A folder already exists at 'olddir'";
    }

    void move_refuses_an_existing_destination()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, overwrite);
        QFETCH(QString, message);
        cvn::test::TempTree tree;
        tree.make_file("new.txt", "new");
        tree.make_file("old.txt", "old");
        tree.make_file("newdir/x", "new");
        tree.make_file("olddir/y", "old");
        const QStringList before = snapshot(tree.path());
        LocalProvider provider(tree.path());
        QCOMPARE(failure_text<cvn::AlreadyExistsError>([&] { provider.move(source, destination, overwrite); }), message);
        // A refusal must come before any step on the disk, so both sides and their contents are
        // unchanged and nothing staged is left over.
        QCOMPARE(snapshot(tree.path()), before);
    }

    void move_renames_into_new_parent_folders()
    {
        cvn::test::TempTree tree;
        tree.make_file("a.txt", "a");
        LocalProvider provider(tree.path());
        // The two missing folders have to be created first, because a rename fails when the
        // destination's parent does not exist. The snapshot then shows the file in its new place
        // only.
        QVERIFY(provider.move("a.txt", "new/deeper/b.txt", false));
        QCOMPARE(snapshot(tree.path()), (QStringList{"new/", "new/deeper/", "new/deeper/b.txt = a"}));
    }

    void move_of_a_folder_into_itself_is_refused()
    {
        cvn::test::TempTree tree;
        tree.make_file("outer/inner/x.txt", "x");
        const QStringList before = snapshot(tree.path());
        // Were it tried, a copy onto another file system would copy into itself without end.
        const QString source = tree.path("outer");
        // Every rename of the source claims to cross file systems. If the move got as far as
        // trying one, it would fall back to copying; the "Invalid argument" text shows that it was
        // refused instead.
        LocalProvider provider(tree.path(), failing_rename([&](const QString& from, const QString&) {
            return from == source ? EXDEV : 0;
        }));
        QCOMPARE(failure_text<cvn::platform::SystemFailure>([&] { provider.move("outer", "outer/inner/outer", false); }),
                 "Invalid argument: '" + source + "' -> '" + source + "/inner/outer'");
        // Here the destination exists and overwrite is on. The refusal must still come first,
        // since setting outer/inner aside would already take a piece out of the source.
        QCOMPARE(failure_text<cvn::platform::SystemFailure>([&] { provider.move("outer", "outer/inner", true); }),
                 "Invalid argument: '" + source + "' -> '" + source + "/inner'");
        QCOMPARE(snapshot(tree.path()), before);
    }

    void move_onto_itself_keeps_the_item()
    {
        cvn::test::TempTree tree;
        tree.make_file("same/x.txt", "x");
        LocalProvider provider(tree.path());
        // "./same/" is the same folder in another spelling. With overwrite, clearing the
        // destination first would destroy the source, so equal paths must be recognised after
        // resolving and reported as success.
        QVERIFY(provider.move("same", "./same/", true));
        QCOMPARE(snapshot(tree.path()), (QStringList{"same/", "same/x.txt = x"}));
    }

    void move_with_overwrite_replaces_the_destination_data()
    {
        QTest::addColumn<QString>("source_kind");
        QTest::addColumn<QString>("destination_kind");
        QTest::addColumn<bool>("across_file_systems");
        // Five pairs of kinds on one and across two file systems make ten rows. A file onto a
        // folder is missing, as that move is refused.
        for (const bool across : {false, true}) {
            const char* where = across ? "across file systems" : "on one file system";
            QTest::addRow("file onto nothing, %s", where) << "file" << "none" << across;
            QTest::addRow("folder onto nothing, %s", where) << "folder" << "none" << across;
            QTest::addRow("file onto a file, %s", where) << "file" << "file" << across;
            QTest::addRow("folder onto a folder, %s", where) << "folder" << "folder" << across;
            QTest::addRow("folder onto a file, %s", where) << "folder" << "file" << across;
        }
    }

    void move_with_overwrite_replaces_the_destination()
    {
        QFETCH(QString, source_kind);
        QFETCH(QString, destination_kind);
        QFETCH(bool, across_file_systems);
        cvn::test::TempTree tree;
        make_item(tree, "src", source_kind, "new");
        make_item(tree, "dst", destination_kind, "old");
        // In a folder the link travels along as src/a-link. For a file it stays beside the source,
        // takes no part in the move and is ignored when the remains are counted. Its target does
        // not exist, so it can only be copied as a link.
        QVERIFY(QFile::link("src-link-target", tree.path(source_kind == "folder" ? "src/a-link" : "src-sibling-link")));
        // Set after the items and the link are made, so that nothing written later can change it.
        // Afterwards it shows whether a copy carried the time over.
        set_times(tree.path(source_kind == "folder" ? "src/new.txt" : "src"), MARCH_FIRST_2024);
        const QString source = tree.path("src");
        int cross_device_renames = 0;
        LocalProvider provider(tree.path(), failing_rename([&](const QString& from, const QString&) {
            // Only a rename that starts from the source itself fails. The steps that set the old
            // item aside and put the finished copy in place go through the real system call.
            if (!across_file_systems || from != source)
                return 0;
            ++cross_device_renames;
            return EXDEV;
        }));

        QVERIFY(provider.move("src", "dst", true));
        QVERIFY(has_content(tree, "dst", source_kind, "new"));
        // Across file systems one attempt must be made and answered with EXDEV before the copy
        // starts. More than one would mean a pointless second try.
        QCOMPARE(cross_device_renames, across_file_systems ? 1 : 0);
        QVERIFY(!tree.exists("src"));
        if (source_kind == "folder")
            QCOMPARE(QFileInfo(tree.path("dst/a-link")).symLinkTarget(), tree.path("dst/src-link-target"));
        // A rename keeps the time by nature, while a copy gets the current time unless it is set
        // explicitly.
        QCOMPARE(modified_seconds(tree.path(source_kind == "folder" ? "dst/new.txt" : "dst")), MARCH_FIRST_2024);
        // Nothing staged or set aside is left behind.
        QStringList left = QDir(tree.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.removeAll("src-sibling-link");
        QCOMPARE(left, QStringList{"dst"});
    }

    void move_keeps_both_sides_when_a_step_fails_data()
    {
        QTest::addColumn<QString>("source_kind");
        QTest::addColumn<QString>("destination_kind");
        QTest::addColumn<QString>("fault");
        QTest::newRow("file onto a file, rename fails") << "file" << "file" << "rename";
        QTest::newRow("folder onto a folder, rename fails") << "folder" << "folder" << "rename";
        QTest::newRow("folder onto a file, rename fails") << "folder" << "file" << "rename";
        // The faults strike at different depths. "rename" fails the direct move with an error that
        // allows no fallback to copying, "place copy" lets the copy finish and fails its last
        // rename, and "copy" breaks off in the middle of copying.
        QTest::newRow("file onto a file, placing the copy fails") << "file" << "file" << "place copy";
        QTest::newRow("folder onto a folder, placing the copy fails") << "folder" << "folder" << "place copy";
        QTest::newRow("folder onto nothing, placing the copy fails") << "folder" << "none" << "place copy";
        QTest::newRow("folder onto a folder, copying fails") << "folder" << "folder" << "copy";
    }

    void move_keeps_both_sides_when_a_step_fails()
    {
        QFETCH(QString, source_kind);
        QFETCH(QString, destination_kind);
        QFETCH(QString, fault);
        cvn::test::TempTree tree;
        make_item(tree, "src", source_kind, "new");
        make_item(tree, "dst", destination_kind, "old");
        if (fault == "copy")  // a pipe cannot be copied to another file system
            QVERIFY(::mkfifo(QFile::encodeName(tree.path("src/zz-pipe")).constData(), 0600) == 0);
        // Taken after the pipe is made, so the pipe is part of what has to be found unchanged.
        const QStringList before = snapshot(tree.path());
        const QString source = tree.path("src");
        LocalProvider provider(tree.path(), failing_rename([&](const QString& from, const QString&) {
            // EIO is a real failure that ends the move. EXDEV only says that another file system
            // is involved and sends the move on to copying, where the later faults wait.
            if (from == source)
                return fault == "rename" ? EIO : EXDEV;
            // The copy is staged under a name ending in ".part" and then renamed into place.
            // Failing that rename leaves a complete copy to clean up and, where there was one, an
            // old destination to bring back.
            if (fault == "place copy" && from.endsWith(".part"))
                return EIO;
            return 0;
        }));

        const QString text = failure_text<cvn::platform::SystemFailure>([&] { provider.move("src", "dst", true); });
        QVERIFY2(text != "<no failure>", qPrintable(text));
        // One comparison covers all promises: the source is intact, the destination is back in
        // place, and no staged copy or set-aside item remains.
        QCOMPARE(snapshot(tree.path()), before);
    }

    void move_onto_another_file_system()
    {
        const auto other = folder_on_another_file_system();
        if (!other)
            QSKIP("this machine has no second file system for the temporary folder (/dev/shm)");
        cvn::test::TempTree tree;
        tree.make_file("Project/a/b.txt", "nested");
        set_times(tree.path("Project/a/b.txt"), MARCH_FIRST_2024);
        // The destination already holds a folder that the source lacks. It would show up in the
        // snapshot below if the move merged the folders and did not replace the old one.
        QDir().mkpath(other->path() + "/Project/stale");
        const QStringList before = snapshot(tree.path("Project"));
        // The root is "/", since the two folders lie on different file systems and only the top
        // folder contains both.
        LocalProvider provider;

        QVERIFY(provider.move(tree.path("Project"), other->path() + "/Project", true));
        QVERIFY(!tree.exists("Project"));
        QCOMPARE(snapshot(other->path() + "/Project"), before);
        QCOMPARE(modified_seconds(other->path() + "/Project/a/b.txt"), MARCH_FIRST_2024);
        // Nothing else may remain beside the destination, neither a staged copy nor the replaced
        // folder under another name.
        QCOMPARE(QDir(other->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Project"});
    }

    // ---- create_folder and set_modified -----------------------------------

    void create_folder_on_what_is_there_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a file, without overwrite") << "file.txt" << false << "false";
        // Without overwrite an existing item of either kind gives false. With it, a folder counts
        // as success, but a file in the way raises an error and is not replaced.
        QTest::newRow("a file, with overwrite") << "file.txt" << true << "A file already exists at 'file.txt'";
        QTest::newRow("a folder, without overwrite") << "folder" << false << "false";
        QTest::newRow("a folder, with overwrite") << "folder" << true << "true";
        QTest::newRow("nothing, with missing parents") << "new/a/b" << false << "true";
    }

    void create_folder_on_what_is_there()
    {
        QFETCH(QString, path);
        QFETCH(bool, overwrite);
        QFETCH(QString, outcome);
        cvn::test::TempTree tree;
        tree.make_file("file.txt", "x");
        tree.make_folder("folder");
        LocalProvider provider(tree.path());
        QString result;
        try {
            // The two answers and the error text are joined in one string, so a row also fails
            // when the method throws where it should return, or the other way round.
            result = provider.create_folder(path, {}, {}, overwrite) ? "true" : "false";
        } catch (const cvn::AlreadyExistsError& error) {
            result = QString::fromUtf8(error.what());
        }
        QCOMPARE(result, outcome);
        QVERIFY(QFileInfo(tree.path("file.txt")).isFile());
        // In every row but those for file.txt a folder must be there afterwards, also when the
        // call returned false because it existed before.
        QCOMPARE(QFileInfo(tree.path(path)).isDir(), path != "file.txt");
    }

    void create_folder_sets_the_modified_time()
    {
        cvn::test::TempTree tree;
        LocalProvider provider(tree.path());
        QVERIFY(provider.create_folder("dated", "2024-03-01 08:00:00"));
        // The time text is read as Singapore time: 08:00 there is midnight UTC, the second held in
        // the constant.
        QCOMPARE(modified_seconds(tree.path("dated")), MARCH_FIRST_2024);
    }

    void set_modified_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a time text") << "2024-03-01 08:00:00" << true;
        // Listings show a dash where a time is unknown, so a dash may well be handed back here. It
        // has to give false and leave the file alone.
        QTest::newRow("dash") << "-" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("month 13") << "2024-13-01 08:00:00" << false;
        QTest::newRow("not a time") << "yesterday" << false;
    }

    void set_modified()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        cvn::test::TempTree tree;
        const QString file = tree.make_file("f.txt");
        // An old starting time, which differs from both the wanted one and the present, makes any
        // unwanted change visible.
        set_times(file, 1000);
        LocalProvider provider(tree.path());
        QCOMPARE(provider.set_modified("f.txt", text), expected);
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
        QCOMPARE(info.st_mtim.tv_sec, expected ? MARCH_FIRST_2024 : 1000);
        // The access time moves along with the modification time, and after a refusal both keep
        // their starting value.
        QCOMPARE(info.st_atim.tv_sec, expected ? MARCH_FIRST_2024 : 1000);
    }

    // ---- the operation set -------------------------------------------------

    void offers_the_local_operations()
    {
        LocalProvider provider;
        using Op = cvn::ProviderOperation;
        // The list of offered operations is a promise to callers, who can ask offers() before they
        // call. Both directions are checked, so an operation added or lost without notice fails
        // here.
        for (const Op op : {Op::list, Op::iter_search, Op::exists, Op::create_folder, Op::delete_item, Op::trash,
                            Op::move, Op::set_modified})
            QVERIFY(provider.offers(op));
        for (const Op op : {Op::search, Op::list_tree, Op::download, Op::upload_file, Op::copy_item,
                            Op::restore_from_trash})
            QVERIFY(!provider.offers(op));
        // Calling what is not offered must throw. An empty result would look like a search that
        // found nothing.
        QVERIFY_THROWS_EXCEPTION(cvn::NotOfferedError, provider.search("x"));
    }
};

CVN_TEST_MAIN(TestLocalProvider)
#include "tst_local_provider.moc"
