// The window closed (and its exit confirmed) at seeded moments while it
// works: while a pane lists a folder of 3,000 files, while it searches a
// tree of 40,000 files whose every name is a hit, and while a copy or a
// move of a 40 MiB file or of a tree of 500 files runs with the progress
// panel showing. The window must go without a crash (the quick run is in the
// sanitized build, where a sanitizer report ends the run), within
// CLOSE_LIMIT_MS of the close while it searches, with every background job
// ended, no part file left, every target file whole or absent and every
// source byte-identical unless moved whole. Shiftly is closed with the
// window the same way while it converts photos into the right pane's
// folder: its job ends, its PDF is whole or absent, no part file is left.
#include "bundra_close.h"
#include "campaign_table.h"
#include "side_digest.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_studio.h"
#include "studios/studio_factories.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/test_window.h"
#include "transfers/transfer_worker.h"
#include "window/panes/listing_worker.h"
#include "window/search/search_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTest>

#include <memory>

namespace cvn::reliability {
namespace {

constexpr int CASES = 60;
constexpr int LISTED_FILES = 3000;
constexpr int TREE_FILES = 500;
// 40 folders of 1,000 files make the 40,000 hits named in work_name().
constexpr int SEARCH_FOLDERS = 40;
constexpr int SEARCH_FILES_EACH = 1000;
constexpr int CLOSE_LIMIT_MS = 1000;
constexpr qint64 LARGE = 40 * 1024 * 1024;
constexpr int LATEST_MS = 1500;

// close_campaign() casts index % 6 to this type, so a new enumerator is not run until that 6 grows
// with it.
enum class Work { listing, file_copy, tree_copy, file_move, tree_move, search };

// The figures in these texts are written by hand and must follow the constants above.
const char* work_name(Work work)
{
    switch (work) {
    case Work::listing:
        return "a listing of 3,000 files";
    case Work::file_copy:
        return "a copy of a 40 MiB file";
    case Work::tree_copy:
        return "a copy of a tree of 500 files";
    case Work::file_move:
        return "a move of a 40 MiB file";
    case Work::tree_move:
        return "a move of a tree of 500 files";
    case Work::search:
        return "a search of 40,000 hits";
    }
    return "";
}

// Fills whole 4-byte words, so `size` must be a multiple of four: 1000 bytes are 250 words. With
// any other size the last bytes would stay uninitialized.
QByteArray file_bytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void seed_work(Work work, test::TwoFolders& panes)
{
    // The files lie one level down, so the first relist() shows a single folder and the long
    // listing begins in start_work().
    if (work == Work::listing) {
        for (int i = 0; i < LISTED_FILES; ++i)
            panes.left.make_file(QStringLiteral("listed/f%1.txt").arg(i), "x");
    } else if (work == Work::search) {
        // The names contain the "hit-" that start_work() searches for; the remainder by 40 deals
        // them out evenly over the folders.
        for (int i = 0; i < SEARCH_FOLDERS * SEARCH_FILES_EACH; ++i)
            panes.left.make_file(QStringLiteral("searched/%1/hit-%2.txt").arg(i % SEARCH_FOLDERS).arg(i));
    } else if (work == Work::file_copy || work == Work::file_move) {
        panes.left.make_file(QStringLiteral("item"), file_bytes(LARGE, 7));
    } else {
        // A seed for each file makes the contents differ, so a copy under the wrong name is
        // noticed by its digest.
        for (int i = 0; i < TREE_FILES; ++i)
            panes.left.make_file(QStringLiteral("item/%1/f%2.bin").arg(i % 10).arg(i), file_bytes(1000, quint32(i)));
    }
}

// Starts the work and returns without waiting for it, so that the caller can close the window
// while it is under way.
void start_work(Work work, test::TwoFolders& panes)
{
    test::TestWindow& window = panes.window();
    if (work == Work::listing) {
        window->pane(PaneId::Left).state().path = QStringLiteral("listed");
        window->refresh_pane(PaneId::Left);
        return;
    }
    if (work == Work::search) {
        // Started at once, without the pause after typing.
        {
            // Keeps setText() from announcing the change, so the search is begun by the direct
            // call below. The inner block ends the silence before that call.
            const QSignalBlocker quiet(window->search_box(PaneId::Left));
            window->search_box(PaneId::Left)->setText(QStringLiteral("hit-"));
        }
        window->start_drive_search(PaneId::Left);
        return;
    }
    // A transfer takes the user's path: select, cut or copy, then paste into the other pane.
    test::select(*window, PaneId::Left, {QStringLiteral("item")});
    if (work == Work::file_move || work == Work::tree_move)
        window->cut_selection(PaneId::Left);
    else
        window->copy_selection(PaneId::Left);
    window->paste_into(PaneId::Right);
}

// Compares both folders with the source digest taken before the work. A file missing from the
// target is accepted, since the close may cut a transfer short. The same rules serve a listing and
// a search, where the source must be unchanged and the target may hold no file of its own.
void check_files(Work work, const SideDigest& source_before, const test::TwoFolders& panes, Findings& found)
{
    const SideDigest source = local_digest(panes.left.path());
    const SideDigest target = local_digest(panes.right.path());
    for (const auto& [path, sha] : target) {
        if (is_part_file(path)) {
            ++found.part_files;
            // The path is looked up first, because at() throws for a path the source never had.
            found.fail(QStringLiteral("part file left: ") + path);
        } else if (source_before.count(path) == 0 || source_before.at(path) != sha) {
            ++found.half_written;
            found.fail(path + QStringLiteral(" is not the whole copy of its source"));
        }
    }
    const bool move = work == Work::file_move || work == Work::tree_move;
    for (const auto& [path, sha] : source_before) {
        const auto kept = source.find(path);
        const bool copied = target.count(path) == 1;
        // In a move, item/3/f3.bin may be gone from the left if it is on the right; gone from
        // both, it is lost. In a copy, a missing source is always lost. A source still in place
        // must keep its digest. `copied` tells of presence alone, as the loop above has already
        // judged the bytes.
        if ((kept == source.end() && !(move && copied)) || (kept != source.end() && kept->second != sha)) {
            ++found.files_lost;
            found.fail(QStringLiteral("source %1 is gone or changed without its whole copy").arg(path));
        }
    }
}

// The files are read last, after the checks that the jobs have ended, because a job still writing
// would make the digests meaningless.
void close_under(Work work, int after_ms, Findings& found)
{
    test::TwoFolders panes;
    seed_work(work, panes);
    test::TestWindow& window = panes.window();
    if (!panes.relist())
        throw std::runtime_error("the panes did not list");
    // Has to come before start_work(), since a move begins to empty the left folder.
    const SideDigest source_before = local_digest(panes.left.path());
    window->show();
    start_work(work, panes);
    QTest::qWait(after_ms);
    // Used for the `ending` text alone: unlike a close under Bundra, the checks below are the same
    // whether or not the work had already ended.
    const bool working = window->transfer_queue().active() || !window->listings().workers().isEmpty()
        || !window->search(PaneId::Left).workers().isEmpty();
    // Laid ready before close(), which asks for the confirmation before it returns.
    window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
    QElapsedTimer closing;
    closing.start();
    window->close();
    // Measures the close() call itself, including any waiting for jobs that it does.
    const qint64 close_ms = closing.elapsed();
    found.figure = QStringLiteral("closed in %1 ms").arg(close_ms);
    // The limit binds for a search; for other work the time is just shown as the figure.
    if (work == Work::search && close_ms > CLOSE_LIMIT_MS)
        found.fail(QStringLiteral("the close took %1 ms while a search ran").arg(close_ms));

    if (window->isVisible() || !window->shutdown_sequence().complete())
        found.fail(QStringLiteral("the window did not go"));
    // A worker already deleted is not among the children and counts as ended; one that is still
    // there must have finished.
    for (const TransferWorker* transfer : window->findChildren<TransferWorker*>()) {
        if (!transfer->isFinished()) {
            ++found.crashes;
            found.fail(QStringLiteral("a transfer still runs after the close"));
        }
    }
    for (const SearchWorker* search : window->findChildren<SearchWorker*>()) {
        if (!search->isFinished()) {
            ++found.crashes;
            found.fail(QStringLiteral("a search still runs after the close"));
        }
    }
    // Listings are taken from their own list, where a null entry is passed over.
    for (const ListingWorker* listing : window->listings().workers()) {
        if (listing && !listing->isFinished()) {
            ++found.crashes;
            found.fail(QStringLiteral("a listing still runs after the close"));
        }
    }
    if (!window.prompts().problems().isEmpty())
        found.fail(QStringLiteral("the prompts: ") + window.prompts().problems().join(QStringLiteral("; ")));
    check_files(work, source_before, panes, found);
    found.ending = working ? QStringLiteral("closed while working") : QStringLiteral("closed after the work ended");
}

constexpr int SHIFTLY_CASES = 6;
constexpr int SHIFTLY_PHOTOS = 4;
// The conversion of the photos takes about as long.
constexpr int SHIFTLY_LATEST_MS = 600;

// Noise, so that each photo costs the job real work and bytes.
void write_noise_photo(const QString& path, quint32 seed)
{
    QImage image(1600, 1100, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    // An RGB32 pixel takes four bytes, so 1600 words fill one row of 1600 pixels exactly.
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    if (!image.save(path, "jpg", 95))
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

// Follows close_under() for a conversion: photos on the left, the PDF on the right, so the source
// folder must come out unchanged and the output folder may hold the finished PDF or nothing.
void close_under_shiftly(int after_ms, Findings& found)
{
    test::WindowSetup setup;
    // Handed over before the window is built, because the "convert" studio is opened from it
    // below.
    setup.studios = studio_factories();
    test::TwoFolders panes(setup);
    QStringList photos;
    for (int i = 0; i < SHIFTLY_PHOTOS; ++i) {
        photos << panes.left.path(QStringLiteral("photo%1.jpg").arg(i));
        // Seeds 1 to 4 make four different photos.
        write_noise_photo(photos.last(), quint32(i + 1));
    }
    test::TestWindow& window = panes.window();
    if (!panes.relist())
        throw std::runtime_error("the panes did not list");
    const SideDigest source_before = local_digest(panes.left.path());
    window->show();
    window->studio_hosting().open_studio(QStringLiteral("convert"), photos);
    // The cast gives null for a missing studio as well as for one of another type, and both stop
    // the case.
    auto* shiftly = qobject_cast<studios::DocumentStudio*>(window->studio_hosting().studio_of(QStringLiteral("convert")));
    if (!shiftly)
        throw std::runtime_error("Shiftly did not open");
    shiftly->output_folder->setText(panes.right.path());
    shiftly->filename->setText(QStringLiteral("report"));
    shiftly->convert();
    // convert() returns no result here, so a worker in place is the sign that the job began.
    if (!shiftly->worker())
        throw std::runtime_error("the conversion did not start");
    QTest::qWait(after_ms);
    // As in close_under(), this decides the `ending` text and no check.
    const bool working = shiftly->worker() != nullptr;
    window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
    QElapsedTimer closing;
    closing.start();
    window->close();
    found.figure = QStringLiteral("closed in %1 ms").arg(closing.elapsed());
    if (window->isVisible() || !window->shutdown_sequence().complete())
        found.fail(QStringLiteral("the window did not go"));
    for (const studios::DocumentConversionWorker* job : window->findChildren<studios::DocumentConversionWorker*>()) {
        if (!job->isFinished()) {
            ++found.crashes;
            found.fail(QStringLiteral("Shiftly's conversion still runs after the close"));
        }
    }
    if (!window.prompts().problems().isEmpty())
        found.fail(QStringLiteral("the prompts: ") + window.prompts().problems().join(QStringLiteral("; ")));
    // Comparing the whole digests also catches a file added to or removed from the photo folder,
    // not just changed bytes.
    if (local_digest(panes.left.path()) != source_before) {
        ++found.files_lost;
        found.fail(QStringLiteral("a source photo changed"));
    }
    // An empty folder passes, as the close may come before the PDF has its name. Anything under
    // another name counts as left behind, whether or not it looks like a part file.
    for (const QString& name : QDir(panes.right.path()).entryList(QDir::Files | QDir::Hidden)) {
        if (name != QLatin1String("report.pdf")) {
            ++found.part_files;
            // An empty string means the PDF passed the check; otherwise the text says what was
            // wrong.
            found.fail(QStringLiteral("left in the output folder: ") + name);
        } else if (const QString broken = test::pdf_check_failure(panes.right.path(name)); !broken.isEmpty()) {
            ++found.half_written;
            found.fail(QStringLiteral("the PDF under its name is not whole: ") + broken);
        }
    }
    found.ending = working ? QStringLiteral("closed while converting") : QStringLiteral("closed after the conversion ended");
}

}  // namespace

Campaign close_campaign()
{
    return {QStringLiteral("close"), QStringLiteral("8 close under work"), [](QRandomGenerator& random) {
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    // The 60 cases go through the six kinds of work in turn, ten of each.
                    const Work work = Work(index % 6);
                    // A listing or a search is closed after 0 to 299 ms, a transfer after 0 to
                    // 1499 ms.
                    const int after = int(random.bounded(work == Work::listing || work == Work::search ? 300 : LATEST_MS));
                    cases.push_back({QStringLiteral("the window closed %1 ms into %2").arg(after).arg(work_name(work)),
                                     [work, after](Findings& found) { close_under(work, after, found); }});
                }
                for (int index = 0; index < SHIFTLY_CASES; ++index) {
                    const int after = int(random.bounded(SHIFTLY_LATEST_MS));
                    cases.push_back({QStringLiteral("the window closed %1 ms into a Shiftly conversion of %2 photos")
                                         .arg(after)
                                         .arg(SHIFTLY_PHOTOS),
                                     [after](Findings& found) { close_under_shiftly(after, found); }});
                }
                // These cases draw from the same generator after the 66 above, so one more draw
                // earlier on shifts their moments for a given seed.
                add_bundra_close_cases(random, cases);
                return cases;
            }};
}

}  // namespace cvn::reliability
