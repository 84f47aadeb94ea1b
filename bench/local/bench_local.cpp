// Measures LocalProvider::list against `ls -l` on a folder of 100,000 files,
// and iter_search against `find -name` on a tree of 200,000 entries, side by
// side in one run on the same generated data, the page cache warm for both.
//
//   bench_local <empty work folder> [rounds]
#include "bench_tools.h"
#include "generated_trees.h"
#include "storage/local/local_provider.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using cvn::bench::Comparison;
using cvn::bench::compare;
using cvn::bench::report;
using cvn::bench::run_tool;
using cvn::bench::seconds_of;

namespace {

constexpr int FLAT_FILES = 100000;
constexpr int TREE_ENTRIES = 200000;
constexpr double LIST_GOAL = 1.5;
constexpr double SEARCH_GOAL = 2.0;

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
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
        cvn::bench::generate_flat(flat, FLAT_FILES);
        cvn::bench::generate_tree(tree, TREE_ENTRIES);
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
    if (hits != cvn::bench::tree_pdf_hits(TREE_ENTRIES))
        fail("iter_search gave the wrong number of hits");

    std::printf("Medians of %d rounds:\n", rounds);
    report("list, 100,000 files", "LocalProvider::list", "ls -l", listing, LIST_GOAL);
    report("search, 200,000 entries", "iter_search \"*.pdf\"", "find -name", search, SEARCH_GOAL);
    return 0;
}
