// Sixteen clients, each with a provider and client of its own, create one new
// path at the same moment: a small file (one create-only put), a folder (its
// marker) or a file that goes up in parts (the condition rides on the
// completion). Where the service has conditions exactly one wins and its
// bytes are what is stored; the others hear a refusal, and no upload stays
// open. The B2-like bucket has none: there every write that passed the
// exists test stays a version, their number is reported, and no write may
// carry a condition.
#include "writer_cases.h"
#include "writer_clients.h"
#include "writer_operations.h"
#include "writer_texts.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace cvn::reliability {
namespace {

constexpr int CLIENTS = 16;
// Each round races anew: who wins, and how many pass the exists test, differs.
constexpr int ROUNDS = 3;
constexpr qint64 SMALL_FILE = 1000;
constexpr auto LIMIT = 180s;

enum class Creation { small_file, folder, parted_file };

QString name_of(Creation creation)
{
    switch (creation) {
    case Creation::small_file: return QStringLiteral("a file of 1000 B");
    case Creation::folder: return QStringLiteral("a folder");
    case Creation::parted_file: return QStringLiteral("a file in parts");
    }
    return {};
}

QStringList refusals_of(Creation creation)
{
    switch (creation) {
    case Creation::small_file: return {DESTINATION_EXISTS};
    case Creation::folder: return {LOCATION_EXISTS};
    case Creation::parted_file: return {DESTINATION_EXISTS, DESTINATION_APPEARED, COMPLETION_UNCONFIRMED};
    }
    return {};
}

// Bytes no other client of the case writes.
std::string client_bytes(Creation creation, int client)
{
    if (creation == Creation::folder)
        return {};
    const qint64 size = creation == Creation::small_file ? SMALL_FILE : PARTED_FILE;
    const std::string stamp = "client " + std::to_string(client) + "|";
    std::string bytes;
    bytes.reserve(std::size_t(size));
    while (qint64(bytes.size()) < size)
        bytes += stamp;
    bytes.resize(std::size_t(size));
    return bytes;
}

// The client whose bytes these are; -1 for none.
int writer_of(Creation creation, const std::string& data)
{
    for (int client = 0; client < CLIENTS; ++client) {
        if (data == client_bytes(creation, client))
            return client;
    }
    return -1;
}

// What the bucket holds for the winners: on the B2-like bucket a version per
// winner, elsewhere the one winner's write (a single version where versioned).
void check_stored(const test::S3TestServer& server, const QString& kind, Creation creation, const std::string& key,
                  const std::vector<int>& winners, Findings& found)
{
    const std::optional<test::StoredObject> stored = server.object(WRITER_BUCKET, key);
    if (!stored) {
        ++found.files_lost;
        found.fail(QStringLiteral("nothing stored at %1").arg(QString::fromStdString(key)));
        return;
    }
    if (creation == Creation::folder ? !stored->data.empty() : writer_of(creation, stored->data) < 0) {
        ++found.half_written;
        found.fail(QStringLiteral("the stored bytes are no client's whole write"));
    }
    std::vector<int> writers;
    for (const test::StoredObject& version : server.versions(WRITER_BUCKET, key))
        writers.push_back(version.delete_marker || creation == Creation::folder ? -1 : writer_of(creation, version.data));
    std::sort(writers.begin(), writers.end());
    const bool versioned = kind != u"r2";
    if (versioned && writers.size() != winners.size()) {
        found.files_lost += std::max(0, int(winners.size()) - int(writers.size()));
        found.fail(QStringLiteral("%1 versions kept for %2 winners").arg(writers.size()).arg(winners.size()));
    } else if (versioned && creation != Creation::folder && writers != winners) {
        ++found.files_lost;
        found.fail(QStringLiteral("the versions kept are not the winners' writes"));
    } else if (!versioned && winners.size() == 1 && creation != Creation::folder
               && writer_of(creation, stored->data) != winners.front()) {
        ++found.files_lost;
        found.fail(QStringLiteral("the winner's bytes are not what is stored"));
    }
}

void race(WriterStage& stage, const QString& kind, Creation creation, Findings& found)
{
    test::S3TestServer& server = stage.server(kind);
    const QString folder = stage.fresh_folder();
    const QString path = folder + QStringLiteral("/new");
    const std::string key = path.toStdString() + (creation == Creation::folder ? "/" : "");
    QTemporaryDir local;
    QStringList files;
    for (int client = 0; client < CLIENTS; ++client)
        files << local_file(local, QStringLiteral("client%1.bin").arg(client), client_bytes(creation, client));
    const auto providers = stage.providers(kind, CLIENTS);
    const int since = server.request_count();

    const std::vector<WriteOutcome> outcomes = run_together(CLIENTS, LIMIT, [&](int client, const OperationContext& context) {
        const WriterOperation operation = creation == Creation::folder ? WriterOperation::folder
            : creation == Creation::small_file                          ? WriterOperation::small_upload
                                                                        : WriterOperation::parted_upload;
        return run_operation(*providers[std::size_t(client)], operation, files[client], {}, path, context);
    });

    std::vector<int> winners;
    const QStringList refusals = refusals_of(creation);
    for (int client = 0; client < CLIENTS; ++client) {
        const WriteOutcome& outcome = outcomes[std::size_t(client)];
        if (outcome.succeeded()) {
            winners.push_back(client);
            continue;
        }
        if (outcome.end == WriteOutcome::End::cancelled || outcome.end == WriteOutcome::End::other)
            ++found.crashes;
        if (outcome.end != WriteOutcome::End::refusal || !refusals.contains(outcome.text))
            found.fail(QStringLiteral("client %1: %2").arg(client).arg(outcome.describe()));
    }

    check_stored(server, kind, creation, key, winners, found);
    // How many the service's condition turned away shows that the race reached it.
    found.figure = QStringLiteral("%1 of %2 won, %3 turned away by a condition")
                       .arg(winners.size())
                       .arg(CLIENTS)
                       .arg(refused_writes_since(server, since));
    if (kind == u"b2") {
        for (const QString& line : conditional_writes_since(server, since))
            found.fail(line);
    } else if (winners.size() != 1) {
        found.fail(QStringLiteral("%1 winners where one may win").arg(winners.size()));
    }
    if (const int open = open_uploads_under(server, folder.toStdString() + "/")) {
        found.open_uploads += open;
        found.fail(QStringLiteral("%1 multipart uploads left open").arg(open));
    }
}

}  // namespace

std::vector<Case> create_race_cases(const Stage& stage, QRandomGenerator&)
{
    std::vector<Case> cases;
    for (int round = 1; round <= ROUNDS; ++round) {
        for (const Creation creation : {Creation::small_file, Creation::folder, Creation::parted_file}) {
            for (const QString kind : {"b2", "r2", "s3"}) {
                cases.push_back({QStringLiteral("%1 clients create %2 on %3, round %4")
                                     .arg(CLIENTS)
                                     .arg(name_of(creation), vendor_name(kind))
                                     .arg(round),
                                 [stage, kind, creation](Findings& found) { race(*stage, kind, creation, found); },
                                 // 16 times 6 MiB: a load left out of quick runs.
                                 creation == Creation::parted_file});
            }
        }
    }
    return cases;
}

}  // namespace cvn::reliability
