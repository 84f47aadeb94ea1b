// One client moves a file to Trash while another replaces it, through the
// server's store or a raw unconditional put of its own client, released at a
// seeded request of the move (then after a seeded pause). Whatever the order,
// no content is lost: the Trash entry holds the bytes that were there when
// they were copied, and a source replaced after its copy stays in place,
// with the entry and its record, and the move says so.
#include "writer_cases.h"
#include "writer_clients.h"
#include "writer_texts.h"

#include "cvn/s3/s3_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

namespace cvn::reliability {
namespace {

constexpr int ROUNDS = 50;
// A move to Trash sends up to nine requests; a moment past its last comes when it has ended.
constexpr int MOMENTS = 10;
constexpr int MAX_PAUSE_US = 3000;

struct Round {
    int number;
    QString kind;
    int moment;  // the move's request that releases the replacer
    int pause_us;
    bool raw_put;  // else through the server's store
    // The file had an earlier version: on B2 its delete is then a marker.
    bool earlier_version;
};

// Fires once, from whichever comes first: the hook or the move's end.
class Release {
public:
    void fire()
    {
        if (!fired_.exchange(true))
            latch_.count_down();
    }
    void wait() { latch_.wait(); }

private:
    std::atomic_bool fired_{false};
    std::latch latch_{1};
};

std::optional<std::string> data_of(const test::S3TestServer& server, const std::string& key)
{
    const auto stored = server.object(WRITER_BUCKET, key);
    return stored ? std::optional<std::string>(stored->data) : std::nullopt;
}

void trash_while_replaced(WriterStage& stage, const Round& round, Findings& found)
{
    test::WritableConnection& connection = stage.connection(round.kind);
    test::S3TestServer& server = connection.server();
    const std::string source = stage.fresh_folder().toStdString() + "/a.txt";
    const std::string old_bytes = "round " + std::to_string(round.number) + ", as it was";
    const std::string new_bytes = "round " + std::to_string(round.number) + ", replaced";
    if (round.earlier_version)
        server.put_object(WRITER_BUCKET, source, "an earlier version");
    server.put_object(WRITER_BUCKET, source, old_bytes);
    const std::vector<std::string> trash_before = keys_below(server, TRASH_ROOT);
    const auto provider = connection.provider();
    const auto client = round.raw_put ? raw_client(connection) : nullptr;
    const auto release = std::make_shared<Release>();
    server.before({.nth = round.moment}, [release] { release->fire(); });

    QString replace_failure;
    std::thread replacer([&] {
        release->wait();
        std::this_thread::sleep_for(std::chrono::microseconds(round.pause_us));
        try {
            if (client)
                client->put_object({WRITER_BUCKET, source, std::make_shared<s3::BytesBody>(new_bytes)});
            else
                server.put_object(WRITER_BUCKET, source, new_bytes);
        } catch (const std::exception& error) {
            replace_failure = QString::fromUtf8(error.what());
        }
    });
    const WriteOutcome outcome = attempt([&] { return provider->delete_item(QString::fromStdString(source)); });
    release->fire();
    replacer.join();
    server.clear_faults();
    if (!replace_failure.isEmpty())
        throw std::runtime_error("the replacement failed: " + replace_failure.toStdString());

    std::optional<std::string> entry;
    bool record = false;
    for (const std::string& key : keys_below(server, TRASH_ROOT)) {
        if (std::find(trash_before.begin(), trash_before.end(), key) != trash_before.end())
            continue;
        if (key.ends_with("/files/a.txt"))
            entry = data_of(server, key);
        record = record || key.ends_with("/record.json");
    }
    const std::optional<std::string> kept = data_of(server, source);
    const auto show = [&](const std::optional<std::string>& bytes) {
        return !bytes ? QStringLiteral("nothing") : *bytes == new_bytes ? QStringLiteral("the new bytes")
            : *bytes == old_bytes ? QStringLiteral("the old bytes") : QStringLiteral("other bytes");
    };
    found.ending = QStringLiteral("%1; the source holds %2, the Trash entry %3")
                       .arg(outcome.describe(), show(kept), show(entry));

    if (kept != new_bytes && entry != new_bytes) {
        ++found.files_lost;
        found.fail(QStringLiteral("the replacing bytes are lost: ") + found.ending);
    }
    for (const auto& held : {kept, entry}) {
        if (held && *held != old_bytes && *held != new_bytes) {
            ++found.half_written;
            found.fail(QStringLiteral("other bytes than either write: ") + found.ending);
        }
    }
    if (entry && !record)
        found.fail(QStringLiteral("a Trash entry without its record"));
    if (outcome.succeeded()) {
        if (!entry)
            found.fail(QStringLiteral("a move to Trash told done left no entry"));
    } else if (outcome.refused_with(SOURCE_CHANGED)) {
        if (kept != new_bytes)
            found.fail(QStringLiteral("a source told changed is not in place: ") + found.ending);
        if (entry && *entry != old_bytes)
            found.fail(QStringLiteral("the entry of a changed source holds what it did not copy"));
    } else {
        if (outcome.end == WriteOutcome::End::other)
            ++found.crashes;
        found.fail(QStringLiteral("ended %1").arg(outcome.describe()));
    }
}

}  // namespace

std::vector<Case> trash_race_cases(const Stage& stage, QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (int number = 1; number <= ROUNDS; ++number) {
        const Round round{number, QStringList{"b2", "r2", "s3"}[random.bounded(3)], 1 + int(random.bounded(MOMENTS)),
                          int(random.bounded(MAX_PAUSE_US)), random.bounded(2) == 1, random.bounded(2) == 1};
        cases.push_back({QStringLiteral("a file%1 moved to Trash on %2 while %3 replaces it at request %4, round %5")
                             .arg(round.earlier_version ? " with an earlier version" : "",
                                  vendor_name(round.kind), round.raw_put ? "a raw put" : "the store")
                             .arg(round.moment)
                             .arg(number),
                         [stage, round](Findings& found) { trash_while_replaced(*stage, round, found); }});
    }
    return cases;
}

}  // namespace cvn::reliability
