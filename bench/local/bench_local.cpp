// Measures LocalProvider::list against `ls -l` on a folder of 100,000 files,
// and iter_search against `find -name` on a tree of 200,000 entries, side by
// side in one run on the same generated data, the page cache warm for both.
//
//   bench_local <empty work folder> [rounds]
#include "bench_tools.h"
#include "storage/local/local_provider.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using cvn::bench::Comparison;
using cvn::bench::compare;
using cvn::bench::report;
using cvn::bench::run_tool;
using cvn::bench::seconds_of;

namespace {

constexpr int FLAT_FILES = 100000;
constexpr int TREE_ENTRIES = 200000;
constexpr int TOP_FOLDERS = 20;
constexpr int SUBFOLDERS_EACH = 20;
constexpr int PDF_EVERY = 97;  // one name in 97 is a hit of "*.pdf"
constexpr double LIST_GOAL = 1.5;
constexpr double SEARCH_GOAL = 2.0;

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

// Empty files: sizes cost a listing nothing, while writing data would make
// generating 300,000 files many times slower.
void make_file(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0)
        fail(path.constData());
}

void make_folder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0755) != 0)
        fail(path.constData());
}

// Mixed case and kinds, so sorting by lower-cased name has work to do.
QByteArray file_name(int index)
{
    static const char* const forms[] = {"Report-%06d.txt", "photo_%06d.JPG", "notes %06d.md", "Data-%06d.csv"};
    if (index % PDF_EVERY == 0)
        return QByteArray("scan-") + QByteArray::number(index) + ".pdf";
    char name[64];
    std::snprintf(name, sizeof name, forms[index % 4], index);
    return name;
}

void generate_flat(const QByteArray& folder)
{
    make_folder(folder);
    for (int i = 0; i < FLAT_FILES; ++i)
        make_file(folder + '/' + file_name(i));
}

// TOP_FOLDERS × SUBFOLDERS_EACH folders, the files spread over the lower ones
// so that folders and files add up to TREE_ENTRIES.
void generate_tree(const QByteArray& root)
{
    make_folder(root);
    const int folders = TOP_FOLDERS + TOP_FOLDERS * SUBFOLDERS_EACH;
    const int files = TREE_ENTRIES - folders;
    const int leaves = TOP_FOLDERS * SUBFOLDERS_EACH;
    int made = 0;
    for (int top = 0; top < TOP_FOLDERS; ++top) {
        const QByteArray upper = root + "/Folder-" + QByteArray::number(top);
        make_folder(upper);
        for (int sub = 0; sub < SUBFOLDERS_EACH; ++sub) {
            const QByteArray lower = upper + "/sub-" + QByteArray::number(sub);
            make_folder(lower);
            const int leaf = top * SUBFOLDERS_EACH + sub;
            const int share = files / leaves + (leaf < files % leaves ? 1 : 0);
            for (int i = 0; i < share; ++i, ++made)
                make_file(lower + '/' + file_name(made));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const cvn::bench::WorkArguments arguments = cvn::bench::work_arguments(argc, argv);
    const QByteArray work = arguments.work.toUtf8();
    const int rounds = arguments.rounds;
    ::setenv("LC_ALL", "C", 1);
    // The search starts from the working folder and the home folder when they
    // lie in its root; keep both outside so only the tree is walked.
    if (::chdir(work.constData()) != 0)
        fail("chdir");

    const QByteArray flat = work + "/flat";
    const QByteArray tree = work + "/tree";
    std::printf("Generating %d files and a tree of %d entries in %s ...\n", FLAT_FILES, TREE_ENTRIES,
                work.constData());
    std::fflush(stdout);
    const double generating = seconds_of([&] {
        generate_flat(flat);
        generate_tree(tree);
    });
    std::printf("Generated in %.1f s.\n", generating);

    cvn::LocalProvider flat_provider(QString::fromUtf8(flat));
    qsizetype listed = 0;
    const Comparison listing = compare(
        rounds, [&] { listed = flat_provider.list().size(); }, [&] { run_tool({"ls", "-l", flat.constData()}); });
    if (listed != FLAT_FILES)
        fail("LocalProvider::list gave the wrong count");

    cvn::LocalProvider tree_provider(QString::fromUtf8(tree));
    int hits = 0;
    const Comparison search = compare(
        rounds,
        [&] {
            hits = 0;
            tree_provider.iter_search(QStringLiteral("*.pdf"), [&](const cvn::ProviderItem&) {
                ++hits;
                return true;
            });
        },
        [&] { run_tool({"find", tree.constData(), "-name", "*.pdf"}); });
    const int expected_hits = (TREE_ENTRIES - TOP_FOLDERS * (1 + SUBFOLDERS_EACH) + PDF_EVERY - 1) / PDF_EVERY;
    if (hits != expected_hits)
        fail("iter_search gave the wrong number of hits");

    std::printf("Medians of %d rounds:\n", rounds);
    report("list, 100,000 files", "LocalProvider::list", "ls -l", listing, LIST_GOAL);
    report("search, 200,000 entries", "iter_search \"*.pdf\"", "find -name", search, SEARCH_GOAL);
    return 0;
}
