// The user's cancel at seeded moments: after a random pause, or as a random
// request of the job reaches the server, across copies and moves on the
// local disk, uploads and downloads, of one large file and of a tree of
// 2,000 files.
#include "campaign_table.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"
#include "transfers/transfer_worker.h"

#include <array>
#include <chrono>
#include <memory>

namespace cvn::reliability {
namespace {

using test::TransferSide;

constexpr int CASES = 100;
constexpr qint64 LARGE = 40 * MiB;
constexpr int TREE_FILES = 2000;
constexpr int LATEST_MS = 3000;

struct Road {
    TransferSide from;
    TransferSide to;
    const char* name;
};

constexpr std::array ROADS{Road{TransferSide::local, TransferSide::local, "local"},
                           Road{TransferSide::local, TransferSide::cloud, "upload"},
                           Road{TransferSide::cloud, TransferSide::local, "download"}};

}  // namespace

Campaign cancel_campaign()
{
    return {QStringLiteral("cancel"), QStringLiteral("3 cancel"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    const Road& road = ROADS[std::size_t(index) % ROADS.size()];
                    const bool move = (index / 3) % 2 == 1;
                    const bool tree = (index / 6) % 2 == 1;
                    TransferCase spec{.from = road.from,
                                      .to = road.to,
                                      .operation = move ? TransferOperation::cut : TransferOperation::copy,
                                      .size = tree ? 100 : LARGE,
                                      .files = tree ? TREE_FILES : 0};
                    QString moment;
                    // A cancel as a request arrives needs a server on the road.
                    if (road.from != road.to && random.bounded(2) == 0) {
                        const int nth = 1 + random.bounded(tree ? 200 : 6);
                        const std::string method = road.from == TransferSide::cloud ? "GET" : "PUT";
                        spec.fault = [nth, method](const FaultScene& scene) {
                            TransferWorker* job = &scene.job;
                            scene.server.before({.nth = nth, .method = method}, [job] { job->cancel(); });
                        };
                        moment = QStringLiteral("as %1 %2 arrives").arg(QString::fromStdString(method)).arg(nth);
                    } else {
                        const int after = random.bounded(LATEST_MS);
                        spec.cancel_after = std::chrono::milliseconds(after);
                        moment = QStringLiteral("after %1 ms").arg(after);
                    }
                    const QString what = tree ? QStringLiteral("a tree of %1 files").arg(TREE_FILES)
                                              : QStringLiteral("a %1 MiB file").arg(LARGE / MiB);
                    cases.push_back({QStringLiteral("%1 %2 of %3, cancelled %4")
                                         .arg(road.name, move ? "move" : "copy", what, moment),
                                     [stage, spec](Findings& found) { stage->run(spec, found); }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
