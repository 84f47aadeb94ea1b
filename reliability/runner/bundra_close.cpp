/*
 * Adds cases that close the window, or Bundra's own panel, while a ZIP compress or extract runs,
 * and records what did not hold. The moment of each close is drawn when the cases are built; each
 * case then makes its own window and folders, starts the job through the panel's buttons, closes,
 * waits for the job if the window is still there and checks the files. A compress works within the
 * left folder, while an extract takes its archive from the left and is compared with the tree on
 * the right.
 */
#include "bundra_close.h"

#include "side_digest.h"
#include "storage/operation_context.h"
#include "storage/zip/zip_tools.h"
#include "storage/zip/zip_verification.h"
#include "studios/zip/zip_studio.h"
#include "support/fixtures/bundra_window.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/fixtures/zip_runs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace cvn::reliability {
namespace {

constexpr int BUNDRA_CASES = 16;
// 300 files of 16 KiB give about 4.7 MiB of work. The case names below spell the 300 out, so both
// must change together.
constexpr int TREE_FILES = 300;
constexpr int FILE_BYTES = 16 * 1024;
// An extract of the archive ends sooner than a compress of its tree.
constexpr int LATEST_COMPRESS_MS = 1200;
constexpr int LATEST_EXTRACT_MS = 200;
constexpr int JOB_LIMIT_MS = 120000;
// This text and the next are compared whole with what the window shows, so a change of wording
// there fails the cases.
const QString IN_BACKGROUND =
    QStringLiteral("ZIP operation is continuing in the background — click ZIP to view progress");
const QString EXIT_REFUSED = QStringLiteral("Wait for the background ZIP operation to finish before exiting.");

enum class Closer { window, panel };

// Fills 16,384 bytes as 4,096 words, so FILE_BYTES must stay a multiple of four or the tail is
// left uninitialized. The same seed gives the same bytes.
QByteArray noise(quint32 seed)
{
    QByteArray bytes(FILE_BYTES, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), FILE_BYTES / 4);
    return bytes;
}

// The tree "item/" in `folder`, incompressible, so that the job takes a while.
void make_tree(test::TempTree& folder)
{
    // Spreads the files over ten folders of 30. Each has its own seed, so two files with swapped
    // contents show up in the digests.
    for (int i = 0; i < TREE_FILES; ++i)
        folder.make_file(QStringLiteral("item/%1/f%2.bin").arg(i % 10).arg(i), noise(quint32(i)));
}

// The archive of the right folder's tree, in the left folder.
void make_archive(test::BundraWindow& bundra)
{
    std::vector<test::ZipEntry> entries;
    // The entry names stay relative to the right folder, such as item/0/f0.bin, so the tree
    // extracted into pack/ can be compared with that folder path for path.
    for (const auto& [path, sha] : local_digest(bundra.panes.right.path()))
        entries.push_back({path, bundra.panes.right.read(path)});
    test::write_zip(bundra.panes.left.path(QStringLiteral("pack.zip")), entries);
}

// Expects the job to have ended, since a part file still being written would count as left behind.
// Both directions are searched for part files; after that a compress is judged by its archive and
// an extract by its tree.
void check_result(bool compress, test::BundraWindow& bundra, Findings& found)
{
    for (const auto& [path, sha] : local_digest(bundra.panes.left.path())) {
        if (is_part_file(path)) {
            ++found.part_files;
            found.fail(QStringLiteral("part file left: ") + path);
        }
    }
    if (compress) {
        const QString archive = bundra.panes.left.path(QStringLiteral("item.zip"));
        // verify_archive() reports by throwing, and a member count other than 300 is thrown as
        // well, so either way the archive counts once as half-written.
        try {
            verify_archive(archive, {});
            if (test::zip_member_names(archive).size() != TREE_FILES)
                throw std::runtime_error("members missing");
        } catch (const std::exception& error) {
            ++found.half_written;
            found.fail(QStringLiteral("the archive is not whole: ") + QString::fromUtf8(error.what()));
        }
        return;
    }
    // Compares paths and digests together, so a missing, an extra and a changed file each make the
    // trees differ.
    if (local_digest(bundra.panes.left.path(QStringLiteral("pack"))) != local_digest(bundra.panes.right.path())) {
        ++found.half_written;
        found.fail(QStringLiteral("the extracted tree differs from the archived one"));
    }
}

// The job may end before the close comes, so what is expected depends on `running`: with the job
// still going, the panel must go to the background and the window must refuse; after its end, the
// window must go. Trouble while setting up is thrown instead of being entered in `found`.
void close_under_bundra(bool compress, Closer closer, int after_ms, Findings& found)
{
    test::BundraWindow bundra;
    test::TestWindow& window = bundra.window();
    if (compress) {
        make_tree(bundra.panes.left);
    } else {
        make_tree(bundra.panes.right);
        make_archive(bundra);
    }
    if (!bundra.panes.relist())
        throw std::runtime_error("the panes did not list");
    window->show();
    ZipStudio& panel = bundra.open();
    if (compress) {
        bundra.select_and_press({QStringLiteral("item")}, panel.btn_add_selected);
        panel.zip_name->setText(QStringLiteral("item"));
        panel.btn_compress->click();
    } else {
        bundra.select_and_press({QStringLiteral("pack.zip")}, panel.btn_select_zip);
        panel.btn_extract->click();
    }
    if (!panel.worker())
        throw std::runtime_error("the job did not start");
    // qWait() keeps the event loop turning, so the job's signals reach the panel during the pause;
    // a plain sleep would hold them back.
    QTest::qWait(after_ms);

    // Read once, just before the close, because the later checks must judge by the state at that
    // moment even if the job ends in between.
    const bool running = panel.worker() != nullptr;
    bool window_open = true;
    if (closer == Closer::panel) {
        // The reply has to be ready before the click, which runs the close handler before it
        // returns.
        window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
        panel.btn_close->click();
        if (running && (bundra.panel() != &panel || window->active_studio_window()
                        || bundra.window_status() != IN_BACKGROUND))
            found.fail(QStringLiteral("a confirmed close during the job did not send Bundra to the background"));
    } else {
        // No Yes is scripted while the job runs, since the prompt expected then is the refusal,
        // recognized below by its text.
        if (!running)
            window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
        window->close();
        window_open = window->isVisible();
        const QList<test::PromptRecord>& shown = window.prompts().records();
        if (running && (!window_open || shown.isEmpty() || shown.last().text != EXIT_REFUSED))
            found.fail(QStringLiteral("the window's close was not refused while the job ran"));
        if (!running && window_open)
            found.fail(QStringLiteral("the window did not go after the job had ended"));
    }
    // Reached after a panel close or a refused window close. A window that has already gone needs
    // no second close.
    if (window_open) {
        // After two minutes the case gives up and skips the file checks, as the job could still be
        // writing.
        if (!bundra.wait_for_job(JOB_LIMIT_MS)) {
            ++found.crashes;
            found.fail(QStringLiteral("the job never ended"));
            return;
        }
        const QString ended = compress ? QStringLiteral("ZIP created: ") : QStringLiteral("Extracted 1 ZIP files");
        // Checked just for a panel closed during the job, where the status line has to tell of the
        // end.
        if (running && closer == Closer::panel && !bundra.window_status().startsWith(ended))
            found.fail(QStringLiteral("the background end did not reach the status line: ") + bundra.window_status());
        window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
        window->close();
        if (window->isVisible() || !window->shutdown_sequence().complete())
            found.fail(QStringLiteral("the window did not go once the job had ended"));
    }
    // Looks at the workers the window still owns; one that has been deleted is not found and so
    // counts as ended.
    for (const ZipWorker* job : window->findChildren<ZipWorker*>()) {
        if (!job->isFinished()) {
            ++found.crashes;
            found.fail(QStringLiteral("a ZIP job still runs after the window went"));
        }
    }
    if (!window.prompts().problems().isEmpty())
        found.fail(QStringLiteral("the prompts: ") + window.prompts().problems().join(QStringLiteral("; ")));
    check_result(compress, bundra, found);
    found.ending = running ? QStringLiteral("closed while the job ran") : QStringLiteral("closed after the job ended");
}

}  // namespace

void add_bundra_close_cases(QRandomGenerator& random, std::vector<Case>& cases)
{
    // Four cases in a row cover compress and extract under a window close, then both under a panel
    // close, so the 16 cases go through the set four times.
    for (int index = 0; index < BUNDRA_CASES; ++index) {
        const bool compress = index % 2 == 0;
        const Closer closer = (index / 2) % 2 == 0 ? Closer::window : Closer::panel;
        // Drawn here and not in the case, so the delay can stand in the name and a replayed case
        // keeps it. A compress gets 0 to 1199 ms, an extract 0 to 199.
        const int after = int(random.bounded(compress ? LATEST_COMPRESS_MS : LATEST_EXTRACT_MS));
        const QString who = closer == Closer::window ? QStringLiteral("the window closed") : QStringLiteral("Bundra closed");
        const QString job = compress ? QStringLiteral("compress of 300 files") : QStringLiteral("extract of their archive");
        cases.push_back({QStringLiteral("%1 %2 ms into Bundra's %3").arg(who).arg(after).arg(job),
                         [compress, closer, after](Findings& found) {
                             close_under_bundra(compress, closer, after, found);
                         }});
    }
}

}  // namespace cvn::reliability
