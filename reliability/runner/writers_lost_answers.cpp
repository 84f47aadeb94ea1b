// The answer to one write is lost after the service applied it, at a seeded
// write of a seeded operation: a file's put, a folder's marker, each request
// of a multipart upload, each copy and delete of a move (of a file and of a
// folder) and of a move to Trash. The client settles a lost conditional
// write by reading what the service holds, so the operation must succeed:
// no false conflict, every byte where it belongs, each source gone only once
// its copy exists, and no upload left open. The one exception is the B2-like
// completion, which carries no condition to settle by: its retry finds the
// upload gone, and "could not be confirmed" is then the honest end
// (the whole file is checked at its path all the same).
#include "writer_cases.h"
#include "writer_clients.h"
#include "writer_operations.h"
#include "writer_texts.h"

#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace cvn::reliability {
namespace {

constexpr int POSITIONS = 20;

using Operation = WriterOperation;

struct Write {
    QString name;
    test::RequestSelector at;  // counted from the moment the operation starts
};

struct Shape {
    QString name;
    Operation operation;
    std::vector<Write> writes;
    bool folder_source = false;  // a move of a folder, else of a file
};

test::RequestSelector nth(int number, std::string method, std::string query_param = {})
{
    return {.nth = number, .method = std::move(method), .query_param = std::move(query_param)};
}

std::vector<Shape> shapes()
{
    return {
        {"an upload of 1000 B", Operation::small_upload, {{"its put", nth(1, "PUT")}}},
        {"a new folder", Operation::folder, {{"its marker", nth(1, "PUT")}}},
        {"an upload in two parts", Operation::parted_upload,
         {{"its opening", nth(1, "POST", "uploads")},
          {"part 1", nth(1, "PUT", "partNumber")},
          {"part 2", nth(2, "PUT", "partNumber")},
          {"its completion", nth(1, "POST", "uploadId")}}},
        {"a move of a file", Operation::move, {{"its copy", nth(1, "PUT")}, {"its delete", nth(1, "DELETE")}}},
        {"a move of a folder", Operation::move,
         {{"copy 1", nth(1, "PUT")},
          {"copy 2", nth(2, "PUT")},
          {"copy 3", nth(3, "PUT")},
          {"delete 1", nth(1, "DELETE")},
          {"delete 2", nth(2, "DELETE")},
          {"delete 3", nth(3, "DELETE")}},
         true},
        {"a move of a file to Trash", Operation::trash,
         {{"its copy", nth(1, "PUT")}, {"its record", nth(2, "PUT")}, {"its delete", nth(1, "DELETE")}}},
    };
}

// A folder's objects below its root (its marker, two files) by key, with their bytes.
std::map<std::string, std::string> folder_objects(const std::string& root)
{
    return {{root + "/", ""}, {root + "/x.txt", "ex"}, {root + "/sub/y.txt", "why"}};
}
const std::string FILE_BYTES = "a file, moved once";

bool is_move(Operation operation)
{
    return operation == Operation::move || operation == Operation::trash;
}

void seed_source(test::S3TestServer& server, const Shape& shape, const std::string& source)
{
    if (shape.folder_source) {
        for (const auto& [key, bytes] : folder_objects(source))
            server.put_object(WRITER_BUCKET, key, bytes);
    } else if (is_move(shape.operation)) {
        server.put_object(WRITER_BUCKET, source, FILE_BYTES);
    }
}

// Every key the operation must have made, with its bytes.
std::map<std::string, std::string> expected_after(const Shape& shape, const std::string& target,
                                                  const std::string& upload)
{
    if (shape.folder_source)
        return folder_objects(target);
    switch (shape.operation) {
    case Operation::small_upload:
    case Operation::parted_upload: return {{target, upload}};
    case Operation::folder: return {{target + "/", ""}};
    case Operation::move: return {{target, FILE_BYTES}};
    case Operation::trash: return {};
    }
    return {};
}

// The one new Trash entry holds the file and its record.
void check_trash_entry(const test::S3TestServer& server, const std::vector<std::string>& before, Findings& found)
{
    std::vector<std::string> added;
    for (const std::string& key : keys_below(server, TRASH_ROOT)) {
        if (std::find(before.begin(), before.end(), key) == before.end())
            added.push_back(key);
    }
    const auto has = [&](const std::string& ending) {
        return std::any_of(added.begin(), added.end(), [&](const std::string& key) {
            return key.ends_with(ending) && (ending != "/files/a.txt" || server.object(WRITER_BUCKET, key)->data == FILE_BYTES);
        });
    };
    if (added.size() != 2 || !has("/files/a.txt") || !has("/record.json")) {
        ++found.files_lost;
        found.fail(QStringLiteral("the Trash entry holds %1 objects, not the file and its record").arg(added.size()));
    }
}

void lose_answer(WriterStage& stage, const QString& kind, const Shape& shape, const Write& write, Findings& found)
{
    test::S3TestServer& server = stage.server(kind);
    const QString folder = stage.fresh_folder();
    const QString source = folder + (shape.folder_source ? "/docs" : "/a.txt");
    const QString target = folder + QStringLiteral("/b");
    QTemporaryDir local;
    const qint64 size = shape.operation == Operation::parted_upload ? PARTED_FILE : 1000;
    const std::string upload(std::size_t(size), 'u');
    const QString file = local_file(local, QStringLiteral("upload.bin"), upload);
    seed_source(server, shape, source.toStdString());
    const std::vector<std::string> trash_before = keys_below(server, TRASH_ROOT);
    const auto provider = stage.connection(kind).provider();
    server.drop_connection(write.at);

    const WriteOutcome outcome = attempt([&] { return run_operation(*provider, shape.operation, file, source, target); });
    server.clear_faults();
    found.ending = outcome.describe();
    const bool unsettled = kind == u"b2" && write.at.query_param == "uploadId";
    if (unsettled && outcome.refused_with(COMPLETION_UNCONFIRMED))
        found.figure = QStringLiteral("not confirmed, as a completion without a condition may be");
    else if (!outcome.succeeded())
        found.fail(QStringLiteral("%1 after a lost answer").arg(outcome.describe()));
    if (outcome.end == WriteOutcome::End::other || outcome.end == WriteOutcome::End::cancelled)
        ++found.crashes;

    for (const auto& [key, bytes] : expected_after(shape, target.toStdString(), upload)) {
        const auto stored = server.object(WRITER_BUCKET, key);
        if (!stored || stored->data != bytes) {
            ++(stored ? found.half_written : found.files_lost);
            found.fail(QStringLiteral("%1 is %2").arg(QString::fromStdString(key), stored ? "changed" : "missing"));
        }
        // A settled write is sent once: a second would be a second version.
        if (kind == u"s3" && server.versions(WRITER_BUCKET, key).size() != 1)
            found.fail(QStringLiteral("%1 has %2 versions").arg(QString::fromStdString(key))
                           .arg(server.versions(WRITER_BUCKET, key).size()));
    }
    if (shape.operation == Operation::trash)
        check_trash_entry(server, trash_before, found);
    if (is_move(shape.operation) && outcome.succeeded()) {
        for (const std::string& key : server.keys(WRITER_BUCKET)) {
            if (key == source.toStdString() || key.starts_with(source.toStdString() + "/"))
                found.fail(QStringLiteral("the moved source %1 is still there").arg(QString::fromStdString(key)));
        }
    }
    if (const int open = open_uploads_under(server, folder.toStdString() + "/")) {
        found.open_uploads += open;
        found.fail(QStringLiteral("%1 multipart uploads left open").arg(open));
    }
}

}  // namespace

std::vector<Case> lost_answer_cases(const Stage& stage, QRandomGenerator& random)
{
    struct Position {
        QString kind;
        Shape shape;
        Write write;
    };
    std::vector<Position> every;
    for (const Shape& shape : shapes()) {
        for (const Write& write : shape.writes) {
            for (const QString kind : {"b2", "r2", "s3"})
                every.push_back({kind, shape, write});
        }
    }
    std::shuffle(every.begin(), every.end(), random);
    every.resize(std::min(every.size(), std::size_t(POSITIONS)));
    std::vector<Case> cases;
    for (const Position& position : every) {
        cases.push_back({QStringLiteral("%1 on %2, the answer to %3 lost")
                             .arg(position.shape.name, vendor_name(position.kind), position.write.name),
                         [stage, position](Findings& found) {
                             lose_answer(*stage, position.kind, position.shape, position.write, found);
                         }});
    }
    return cases;
}

}  // namespace cvn::reliability
