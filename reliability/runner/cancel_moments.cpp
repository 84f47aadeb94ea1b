// The user's cancel at seeded moments: after a random pause, or as a random
// request of the job reaches the server, across copies and moves on the
// local disk, uploads and downloads, of one large file and of a tree of
// 2,000 files.
#include "campaign_table.h"
#include "support/s3/s3_test_server.h"
#include "transfer_moments.h"
#include "transfer_stage.h"
#include "transfers/transfer_worker.h"

#include <memory>

namespace cvn::reliability {
namespace {

constexpr int CASES = 100;
constexpr qint64 LARGE = 40 * MiB;
constexpr int TREE_FILES = 2000;
constexpr int LATEST_MS = 3000;

}  // namespace

Campaign cancel_campaign()
{
    return {QStringLiteral("cancel"), QStringLiteral("3 cancel"), [](QRandomGenerator& random) {
                // Each case holds a share of the stage, so it outlives this function and goes with
                // the last case.
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    const Road& road = ROADS[std::size_t(index) % ROADS.size()];
                    // Cases 0 to 2 copy a file, 3 to 5 move it, 6 to 8 copy a tree and 9 to 11
                    // move one, then the pattern starts again; the road changes with each case.
                    const bool move = (index / 3) % 2 == 1;
                    const bool tree = (index / 6) % 2 == 1;
                    TransferCase spec{.from = road.from,
                                      .to = road.to,
                                      .operation = move ? TransferOperation::cut : TransferOperation::copy,
                                      .size = tree ? 100 : LARGE,
                                      .files = tree ? TREE_FILES : 0};
                    // Drawn while the cases are built, so its text can go into the name and one
                    // case can be replayed without running those before it.
                    const Moment moment = seeded_moment(road, tree ? 200 : 6, LATEST_MS, random);
                    // A moment is either a request or a pause, so a case sets the fault or the
                    // delay and not both.
                    if (moment.nth_request) {
                        spec.fault = [moment](const FaultScene& scene) {
                            // The hook keeps a bare pointer, so it must not fire once the scene's
                            // job has been destroyed.
                            TransferWorker* job = &scene.job;
                            scene.server.before({.nth = *moment.nth_request, .method = moment.method},
                                                [job] { job->cancel(); });
                        };
                    } else {
                        spec.cancel_after = moment.after;
                    }
                    const QString what = tree ? QStringLiteral("a tree of %1 files").arg(TREE_FILES)
                                              : QStringLiteral("a %1 MiB file").arg(LARGE / MiB);
                    cases.push_back({QStringLiteral("%1 %2 of %3, cancelled %4")
                                         .arg(road.name, move ? "move" : "copy", what, moment.text),
                                     [stage, spec](Findings& found) { stage->run(spec, found); }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
