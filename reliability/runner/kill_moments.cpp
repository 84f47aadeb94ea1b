// SIGKILL of a process running a transfer, at seeded moments: after a random
// pause, or as a random request of the job reaches the server. Copies of a
// large file and of a tree, and moves of the file, on the local disk, up and
// down. After each kill the leftovers are counted, the program's start-up
// clean-up runs, and the same transfer runs again.
#include "campaign_table.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"

#include <array>
#include <chrono>
#include <memory>

namespace cvn::reliability {
namespace {

using test::TransferSide;

constexpr int CASES = 20;
constexpr qint64 LARGE = 16 * MiB;
constexpr int TREE_FILES = 300;
constexpr int LATEST_MS = 1500;

struct Road {
    TransferSide from;
    TransferSide to;
    const char* name;
};

constexpr std::array ROADS{Road{TransferSide::local, TransferSide::local, "local"},
                           Road{TransferSide::local, TransferSide::cloud, "upload"},
                           Road{TransferSide::cloud, TransferSide::local, "download"}};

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
                    QString moment;
                    if (road.from != road.to && random.bounded(2) == 0) {
                        const int nth = 1 + random.bounded(tree ? 150 : 6);
                        const std::string method = road.from == TransferSide::cloud ? "GET" : "PUT";
                        spec.kill_at = [nth, method](test::S3TestServer& server, std::function<void()> kill) {
                            server.before({.nth = nth, .method = method}, std::move(kill));
                        };
                        moment = QStringLiteral("as %1 %2 arrives").arg(QString::fromStdString(method)).arg(nth);
                    } else {
                        const int after = random.bounded(LATEST_MS);
                        spec.kill_after = std::chrono::milliseconds(after);
                        moment = QStringLiteral("%1 ms after it started").arg(after);
                    }
                    const QString what = tree ? QStringLiteral("a tree of %1 files").arg(TREE_FILES)
                                              : QStringLiteral("a %1 MiB file").arg(LARGE / MiB);
                    cases.push_back({QStringLiteral("%1 %2 of %3%4, killed %5")
                                         .arg(road.name, move ? "move" : "copy", what,
                                              spec.replaces ? " over an older one" : "", moment),
                                     [stage, spec](Findings& found) { stage->run(spec, found); }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
