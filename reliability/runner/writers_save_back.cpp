// Clients save their edits of one file back at once, round after round: each
// takes the file's fingerprint, reads the bytes it names, appends a token of
// its own and saves over the version it read. Save-back compares and swaps,
// so whatever the interleaving the file ends as exactly the winners' tokens
// in the order they landed, a winner's history copy holds the bytes it
// replaced, and every loser hears that the file changed. History copies exist
// for exactly the saves that got past their own: the winners and those
// stopped at their put. On R2 the copy is bound to the ETag alone (no
// versions), so a save can stop there too, told that the file changed since
// it was opened, as one stopped at its fingerprint is.
#include "writer_cases.h"
#include "writer_clients.h"
#include "writer_operations.h"
#include "writer_texts.h"

#include "cvn/s3/s3_client.h"
#include "storage/connections/object_provider.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace cvn::reliability {
namespace {

constexpr char START[] = "saved by:";
constexpr int ROUNDS = 25;
constexpr int MAX_PAUSE_US = 2000;
constexpr auto LIMIT = 60s;

struct Contention {
    QString kind;
    int clients;
    // Per round and client: the edit's time between its read and its save.
    std::vector<int> pauses_us;
};

// One client's save in one round.
struct Save {
    std::string token;
    std::string read;     // the bytes its edit started from
    QString history_key;  // a winner's
    WriteOutcome outcome;
};

std::string token_of(int client, int round)
{
    return "<" + std::to_string(client) + "." + std::to_string(round) + ">";
}

// The tokens after START, in order; none when the bytes are not START and whole tokens.
std::optional<std::vector<std::string>> tokens_in(const std::string& bytes)
{
    if (!bytes.starts_with(START))
        return std::nullopt;
    std::vector<std::string> tokens;
    for (std::size_t at = std::strlen(START); at < bytes.size();) {
        const std::size_t end = bytes.find('>', at);
        if (bytes[at] != '<' || end == std::string::npos)
            return std::nullopt;
        tokens.push_back(bytes.substr(at, end + 1 - at));
        at = end + 1;
    }
    return tokens;
}

// Reads the file as its fingerprint saw it, appends the token and saves. A
// read naming another ETag came after another client's save, and a round
// holds fewer of those than it has clients.
bool edit_and_save(ObjectWrites& writes, const s3::S3Client& reader, const QString& path, const QString& file_name,
                   const QTemporaryDir& local, int clients, int pause_us, Save& save, const OperationContext& context)
{
    for (int attempt = 0; attempt < clients; ++attempt) {
        const EditFingerprint opened = writes.edit_fingerprint(path, context);
        s3::GetObjectResult got = reader.get_object({WRITER_BUCKET, path.toStdString()});
        if (opened.etag != got.info.etag)
            continue;
        save.read = std::move(got.body);
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        const QString file = local_file(local, file_name, save.read + save.token);
        save.history_key = writes.save_edited_file(file, path, opened, context).history_key;
        return true;
    }
    throw std::runtime_error("no read matched the fingerprint before it");
}

// History copies the service refused, their source no longer the ETag
// expected: at the copy's bound look at its source (the only HEAD of the case
// with If-Match) or at the copy itself.
int refused_history_copies(const test::S3TestServer& server, int since)
{
    const auto requests = server.requests();
    return int(std::count_if(requests.begin(), requests.end(), [since](const test::LoggedRequest& request) {
        const bool look = request.method == "HEAD" && request.has_header("if-match");
        const bool copy = request.method == "PUT" && request.has_header("x-amz-copy-source")
                       && request.path.find(std::string("/") + HISTORY_ROOT) != std::string::npos;
        return request.number > since && (look || copy) && request.status == 412;
    }));
}

// Each winner's token once, in the order they landed, and no loser's: each
// winner read, and its history copy holds, exactly the bytes before its token.
void check_file(const test::S3TestServer& server, const std::string& key, const std::vector<Save>& saves,
                Findings& found)
{
    const std::optional<test::StoredObject> stored = server.object(WRITER_BUCKET, key);
    const auto tokens = stored ? tokens_in(stored->data) : std::nullopt;
    if (!tokens) {
        ++found.half_written;
        found.fail(QStringLiteral("the file is not the start and whole tokens"));
        return;
    }
    std::map<std::string, int> times;
    std::map<std::string, std::string> before;
    std::string bytes = START;
    for (const std::string& token : *tokens) {
        ++times[token];
        before.emplace(token, bytes);
        bytes += token;
    }
    for (const Save& save : saves) {
        const QString token = QString::fromStdString(save.token);
        const int count = times[save.token];
        if (count > 1)
            found.fail(QStringLiteral("%1 is stored %2 times").arg(token).arg(count));
        if (!save.outcome.succeeded()) {
            if (count > 0)
                found.fail(QStringLiteral("%1 is stored, its save %2").arg(token, save.outcome.describe()));
            continue;
        }
        if (count == 0) {
            ++found.files_lost;
            found.fail(QStringLiteral("%1 was saved and is lost").arg(token));
            continue;
        }
        const std::string& replaced = before[save.token];
        if (save.read != replaced)
            found.fail(QStringLiteral("%1 replaced bytes it had not read").arg(token));
        const auto copy = server.object(WRITER_BUCKET, save.history_key.toStdString());
        if (!copy || copy->data != replaced) {
            ++found.files_lost;
            found.fail(QStringLiteral("%1's history copy is not the bytes it replaced").arg(token));
        }
    }
}

void save_back_race(WriterStage& stage, const Contention& contention, Findings& found)
{
    test::WritableConnection& connection = stage.connection(contention.kind);
    test::S3TestServer& server = connection.server();
    const QString path = stage.fresh_folder() + QStringLiteral("/notes.txt");
    const std::string key = path.toStdString();
    server.put_object(WRITER_BUCKET, key, START);
    const std::vector<std::string> history_before = keys_below(server, HISTORY_ROOT);
    const auto providers = stage.providers(contention.kind, contention.clients);
    std::vector<std::shared_ptr<s3::S3Client>> readers;
    for (int client = 0; client < contention.clients; ++client)
        readers.push_back(raw_client(connection));
    QTemporaryDir local;
    const int since = server.request_count();

    std::vector<Save> saves;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::size_t first = saves.size();
        for (int client = 0; client < contention.clients; ++client)
            saves.push_back({token_of(client, round), {}, {}, {}});
        const std::vector<WriteOutcome> outcomes =
            run_together(contention.clients, LIMIT, [&](int client, const OperationContext& context) {
                const std::size_t at = first + std::size_t(client);
                return edit_and_save(dynamic_cast<ObjectProvider&>(*providers[std::size_t(client)]),
                                     *readers[std::size_t(client)], path,
                                     QStringLiteral("c%1r%2.txt").arg(client).arg(round), local, contention.clients,
                                     contention.pauses_us[at], saves[at], context);
            });
        // A loser lost to a save of its own round, so a round without a winner lost one.
        if (std::none_of(outcomes.begin(), outcomes.end(), [](const WriteOutcome& o) { return o.succeeded(); }))
            found.fail(QStringLiteral("round %1 has no winner").arg(round));
        for (std::size_t client = 0; client < outcomes.size(); ++client)
            saves[first + client].outcome = outcomes[client];
    }

    check_file(server, key, saves, found);
    int won = 0, opened = 0, put = 0;
    for (const Save& save : saves) {
        if (save.outcome.succeeded())
            ++won;
        else if (save.outcome.refused_with(CHANGED_SINCE_OPENED))
            ++opened;
        else if (save.outcome.refused_with(CHANGED_DURING_SAVE))
            ++put;
        else {
            if (save.outcome.end == WriteOutcome::End::cancelled || save.outcome.end == WriteOutcome::End::other)
                ++found.crashes;
            found.fail(QStringLiteral("%1: %2").arg(QString::fromStdString(save.token), save.outcome.describe()));
        }
    }
    // Every refused history copy is a save told the file changed since it was opened.
    const int copied = refused_history_copies(server, since);
    if (copied > opened)
        found.fail(QStringLiteral("%1 history copies were refused, %2 saves heard why").arg(copied).arg(opened));
    const int history = int(keys_below(server, HISTORY_ROOT).size() - history_before.size());
    if (history != won + put)
        found.fail(QStringLiteral("%1 history copies for %2 saves past their copy").arg(history).arg(won + put));
    found.figure = QStringLiteral("%1 saves: %2 won; stopped at the fingerprint %3, the history copy %4, the put %5; "
                                  "%6 history copies")
                       .arg(saves.size())
                       .arg(won)
                       .arg(opened - copied)
                       .arg(copied)
                       .arg(put)
                       .arg(history);
    if (const int open = open_uploads_under(server, "")) {
        found.open_uploads += open;
        found.fail(QStringLiteral("%1 multipart uploads left open").arg(open));
    }
}

}  // namespace

std::vector<Case> save_back_cases(const Stage& stage, QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (const int clients : {8, 2}) {
        for (const QString kind : {"s3", "r2"}) {
            Contention contention{kind, clients, {}};
            for (int save = 0; save < ROUNDS * clients; ++save)
                contention.pauses_us.push_back(int(random.bounded(MAX_PAUSE_US)));
            cases.push_back({QStringLiteral("%1 clients save one file back, %2 rounds, on %3")
                                 .arg(clients)
                                 .arg(ROUNDS)
                                 .arg(vendor_name(kind)),
                             [stage, contention](Findings& found) { save_back_race(*stage, contention, found); },
                             clients > 2});
        }
    }
    return cases;
}

}  // namespace cvn::reliability
