// SIGKILL of a process running a transfer, at seeded moments: as a random
// request of the job reaches the server, or on the local disk after a
// random pause. Copies of a
// large file and of a tree, and moves of the file, on the local disk, up and
// down. After each kill the leftovers are counted, the program's start-up
// clean-up runs, and the same transfer runs again. Besides, local ZIP
// compresses killed after a random pause: nothing may be under the
// archive's name but the whole archive; the staging folders left are counted.
#include "campaign_table.h"
#include "support/s3/s3_test_server.h"
#include "transfer_moments.h"
#include "transfer_stage.h"
#include "zip_stage.h"

#include <memory>

namespace cvn::reliability {
namespace {

constexpr int CASES = 20;
constexpr qint64 LARGE = 24 * MiB;  // three parts
constexpr int TREE_FILES = 300;
// A local copy of the file takes about this long in the release build.
constexpr int LATEST_MS = 150;
constexpr int ZIP_CASES = 6;
constexpr qint64 ZIP_FILE = 3 * MiB;  // four of them
// A compress of the four takes about this long in the release build.
constexpr int ZIP_LATEST_MS = 400;

}  // namespace

Campaign kill_campaign()
{
    return {QStringLiteral("kill"), QStringLiteral("4 kill"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    const Road& road = ROADS[std::size_t(index) % ROADS.size()];
                    // A tree is copied; a move's rerun needs its sources whole, so only the file moves.
                    const int kind = (index / 3) % 3;
                    const bool tree = kind == 2;
                    const bool move = kind == 1;
                    TransferCase spec{.from = road.from,
                                      .to = road.to,
                                      .operation = move ? TransferOperation::cut : TransferOperation::copy,
                                      .size = tree ? 1000 : LARGE,
                                      .files = tree ? TREE_FILES : 0,
                                      .replaces = index % 2 == 1};
                    // Up and down, as a request arrives, so that the kill lands inside the job.
                    const Moment moment = seeded_moment(road, tree ? TREE_FILES : 3, LATEST_MS, random, true);
                    if (moment.nth_request) {
                        spec.kill_at = [moment](test::S3TestServer& server, std::function<void()> kill) {
                            server.before({.nth = *moment.nth_request, .method = moment.method}, std::move(kill));
                        };
                    } else {
                        spec.kill_after = moment.after;
                    }
                    const QString what = tree ? QStringLiteral("a tree of %1 files").arg(TREE_FILES)
                                              : QStringLiteral("a %1 MiB file").arg(LARGE / MiB);
                    cases.push_back({QStringLiteral("%1 %2 of %3%4, killed %5")
                                         .arg(road.name, move ? "move" : "copy", what,
                                              spec.replaces ? " over an older one" : "", moment.text),
                                     [stage, spec](Findings& found) { stage->run(spec, found); }});
                }
                auto zips = std::make_shared<ZipStage>(stage);
                for (int index = 0; index < ZIP_CASES; ++index) {
                    const auto after = std::chrono::milliseconds(random.bounded(ZIP_LATEST_MS));
                    cases.push_back({QStringLiteral("local ZIP compress of 4 files of %1 MiB, killed after %2 ms")
                                         .arg(ZIP_FILE / MiB)
                                         .arg(after.count()),
                                     [zips, after](Findings& found) {
                                         zips->run({.compress = true, .file_size = ZIP_FILE, .kill_after = after},
                                                   found);
                                     }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
