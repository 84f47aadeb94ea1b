// Connections cut by the server at byte offsets spread over downloads and
// uploads of one small file, one single-request file and one multipart file
// (0, 1, the middle, the last byte, each part boundary ±1), of folder trees,
// in copies and moves, onto empty targets, older items and a planted link.
// A cut once is retried; a cut that never stops must fail as a lost
// connection. Besides, the ZIP job's downloads and uploads through the
// built-in cloud and on a named connection: its compress (the sources' GETs,
// the archive's PUT) and its extract (the archive's GET, a member's PUT).
#include "campaign_table.h"
#include "cvn/s3/s3_transfers.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"
#include "shiftly_stage.h"
#include "zip_stage.h"

#include <array>
#include <memory>
#include <optional>

namespace cvn::reliability {
namespace {

using test::TransferSide;

constexpr qint64 PART = qint64(s3::TRANSFER_PART_SIZE);
constexpr qint64 TREE_FILE = 3000;
constexpr int TREE_FILES = 6;
constexpr int FOREVER = 1000;

std::vector<qint64> offsets_of(qint64 size)
{
    std::vector<qint64> offsets{0, 1, size / 2, size - 1};
    if (size > qint64(s3::MULTIPART_THRESHOLD)) {
        for (qint64 boundary = PART; boundary < size; boundary += PART)
            offsets.insert(offsets.end(), {boundary - 1, boundary, boundary + 1});
    }
    return offsets;
}

struct Cut {
    QString what;
    std::function<void(const FaultScene&)> arm;
};

// A download's cut: the GET of the part holding the byte, at its offset there.
Cut download_cut(qint64 size, qint64 offset, int count)
{
    const bool parts = size > qint64(s3::MULTIPART_THRESHOLD);
    const int nth = parts ? int(offset / PART) + 1 : 1;
    const auto at = std::size_t(parts ? offset % PART : offset);
    return {QStringLiteral("GET %1 cut at byte %2").arg(nth).arg(at), [nth, at, count](const FaultScene& scene) {
                scene.server.drop_connection(
                    {.nth = nth, .count = count, .method = "GET", .key = scene.prefix + "src/file.bin"}, at);
            }};
}

// An upload's cut: the request carrying the byte, applied and left unanswered.
Cut upload_cut(qint64 size, qint64 offset, int count)
{
    if (size <= qint64(s3::MULTIPART_THRESHOLD))
        return {QStringLiteral("PUT cut"), [count](const FaultScene& scene) {
                    scene.server.drop_connection({.count = count, .method = "PUT", .key = scene.prefix + "dst/file.bin"});
                }};
    const int part = int(offset / PART) + 1;
    return {QStringLiteral("part %1 cut").arg(part), [part, count](const FaultScene& scene) {
                scene.server.drop_connection({.nth = part, .count = count, .method = "PUT", .query_param = "partNumber"});
            }};
}

QString size_text(qint64 size)
{
    return size >= MiB ? QStringLiteral("%1 B (%2 MiB)").arg(size).arg(double(size) / MiB, 0, 'f', 1)
                       : QStringLiteral("%1 B").arg(size);
}

struct Builder {
    std::shared_ptr<TransferStage> stage;
    QRandomGenerator& random;
    std::vector<Case> cases;

    // One in three cuts never stops: the job must fail as a lost connection.
    int draw_count() { return random.bounded(3) == 0 ? FOREVER : 1; }

    void add(QString name, TransferCase spec, const Cut& cut, int count)
    {
        spec.fault = cut.arm;
        spec.expect = count == FOREVER ? Expect::connection_failure : Expect::either;
        name += QStringLiteral(", %1%2").arg(cut.what, count == FOREVER ? QStringLiteral(" every time") : QString());
        cases.push_back({name, [stage = stage, spec](Findings& found) { stage->run(spec, found); }});
    }

    void files(TransferSide from, TransferSide to, TransferOperation operation, bool replaces, bool link)
    {
        for (const qint64 size : {qint64(1000), 3 * MiB, 2 * PART + 12345}) {
            for (const qint64 offset : offsets_of(size)) {
                const int count = draw_count();
                TransferCase spec{.from = from, .to = to, .operation = operation, .size = size, .replaces = replaces,
                                  .link_in_target = link};
                const bool download = from == TransferSide::cloud;
                add(QStringLiteral("%1 %2 of %3 byte %4%5%6")
                        .arg(download ? "download" : "upload", operation == TransferOperation::cut ? "move" : "copy",
                             size_text(size))
                        .arg(offset)
                        .arg(replaces ? QStringLiteral(" over an older file") : QString(),
                             link ? QStringLiteral(" onto a link") : QString()),
                    spec, download ? download_cut(size, offset, count) : upload_cut(size, offset, count), count);
            }
        }
    }

    void trees(TransferSide from, TransferSide to, TransferOperation operation)
    {
        const bool download = from == TransferSide::cloud;
        for (int file = 0; file < TREE_FILES; ++file) {
            const qint64 offset = std::array{qint64(0), qint64(1), TREE_FILE / 2, TREE_FILE - 1}[random.bounded(4)];
            const int count = draw_count();
            const std::string path = (file % 2 ? "tree/sub/f" : "tree/f") + std::to_string(file) + ".bin";
            const Cut cut = download ? Cut{QStringLiteral("GET of file %1 cut at byte %2").arg(file).arg(offset),
                                           [path, offset, count](const FaultScene& scene) {
                                               scene.server.drop_connection(
                                                   {.count = count, .method = "GET", .key = scene.prefix + "src/" + path},
                                                   std::size_t(offset));
                                           }}
                                     : Cut{QStringLiteral("PUT of file %1 cut").arg(file),
                                           [path, count](const FaultScene& scene) {
                                               scene.server.drop_connection(
                                                   {.count = count, .method = "PUT", .key = scene.prefix + "dst/" + path});
                                           }};
            add(QStringLiteral("%1 %2 of a tree of %3 files")
                    .arg(download ? "download" : "upload", operation == TransferOperation::cut ? "move" : "copy")
                    .arg(TREE_FILES),
                {.from = from, .to = to, .operation = operation, .size = TREE_FILE, .files = TREE_FILES}, cut, count);
        }
    }
};

// Four files of 64 KiB zipped in the cloud, or their archive extracted there:
// the built-in cloud's, or a named connection's.
void zip_cases(const std::shared_ptr<ZipStage>& stage, bool named, QRandomGenerator& random, std::vector<Case>& cases)
{
    constexpr qint64 ZIP_FILE = 64 * 1024;
    const auto add = [&](bool compress, const QString& what, const std::string& key, bool get) {
        const int count = random.bounded(3) == 0 ? FOREVER : 1;
        // A GET is cut at a seeded byte of the body; a PUT is applied and left unanswered.
        const qint64 body = get && !compress ? ZIP_FILE * 4 : ZIP_FILE;
        const std::optional<std::size_t> at = get ? std::optional(std::size_t(random.bounded(body))) : std::nullopt;
        ZipCase spec{.compress = compress, .cloud = true, .named = named, .file_size = ZIP_FILE,
                     .fault = [key, count, get, at](test::S3TestServer& server, const std::string& prefix) {
                         server.drop_connection(
                             {.count = count, .method = get ? "GET" : "PUT", .key = prefix + key}, at);
                     },
                     .expect = count == FOREVER ? Expect::connection_failure : Expect::either};
        cases.push_back({QStringLiteral("ZIP %1 %2, %3%4%5")
                             .arg(compress ? "compress" : "extract",
                                  named ? "on a named connection" : "in the built-in cloud", what,
                                  at ? QStringLiteral(" cut at byte %1").arg(*at) : QStringLiteral(" cut"),
                                  count == FOREVER ? QStringLiteral(" every time") : QString()),
                         [stage, spec](Findings& found) { stage->run(spec, found); }});
    };
    for (int file = 0; file < 4; ++file) {
        const std::string path = (file % 2 ? "src/docs/sub/f" : "src/docs/f") + std::to_string(file) + ".bin";
        add(true, QStringLiteral("GET of source %1").arg(file), path, true);
    }
    add(true, QStringLiteral("PUT of the archive"), "dst/docs.zip", false);
    add(true, QStringLiteral("PUT of the archive"), "dst/docs.zip", false);
    for (int i = 0; i < 3; ++i)
        add(false, QStringLiteral("GET of the archive"), "src/docs.zip", true);
    for (int file = 0; file < 4; ++file) {
        const std::string path = (file % 2 ? "dst/docs/docs/sub/f" : "dst/docs/docs/f") + std::to_string(file) + ".bin";
        add(false, QStringLiteral("PUT of member %1").arg(file), path, false);
    }
}

// Shiftly's PDF of about 10 MiB uploaded to the built-in cloud in two parts:
// each request of the upload cut, once or every time as the seed draws, and
// the upload's start cut both ways whatever it draws (appended last, so the
// cases before keep their numbers). Every quick run takes the start cut every
// time: its lost answers once left uploads open.
void shiftly_cases(const std::shared_ptr<TransferStage>& cloud, QRandomGenerator& random, std::vector<Case>& cases)
{
    auto stage = std::make_shared<ShiftlyStage>(cloud);
    struct Cut {
        QString what;
        std::string method;
        std::string query;
        int nth;
    };
    const auto add = [&](const Cut& cut, int count) {
        const ShiftlyCase spec{
            .cloud = true,
            .fault = [cut, count](test::S3TestServer& server, const std::string& key) {
                server.drop_connection({.nth = cut.nth, .count = count, .method = cut.method, .query_param = cut.query, .key = key});
            },
            .expect = count == FOREVER ? Expect::connection_failure : Expect::either};
        cases.push_back({QStringLiteral("Shiftly upload of its PDF in two parts, %1 cut%2")
                             .arg(cut.what, count == FOREVER ? QStringLiteral(" every time") : QString()),
                         [stage, spec](Findings& found) { stage->run(spec, found); }, false,
                         cut.query == "uploads" && count == FOREVER});
    };
    const Cut start{QStringLiteral("the upload's start"), "POST", "uploads", 1};
    const std::vector<Cut> cuts{start,
                                {QStringLiteral("part %1").arg(1), "PUT", "partNumber", 1},
                                {QStringLiteral("part %1").arg(2), "PUT", "partNumber", 2},
                                {QStringLiteral("the upload's completion"), "POST", "uploadId", 1},
                                {QStringLiteral("a seeded part"), "PUT", "partNumber", 1 + int(random.bounded(2))}};
    std::optional<int> start_count;
    for (const Cut& cut : cuts) {
        const int count = random.bounded(3) == 0 ? FOREVER : 1;
        if (!start_count)
            start_count = count;
        add(cut, count);
    }
    add(start, *start_count == FOREVER ? 1 : FOREVER);
}

}  // namespace

Campaign dropped_connections_campaign()
{
    return {QStringLiteral("dropped"), QStringLiteral("1 dropped connections"), [](QRandomGenerator& random) {
                Builder build{std::make_shared<TransferStage>(), random, {}};
                for (const auto operation : {TransferOperation::copy, TransferOperation::cut}) {
                    build.files(TransferSide::cloud, TransferSide::local, operation, false, false);
                    build.files(TransferSide::local, TransferSide::cloud, operation, false, false);
                    build.files(TransferSide::cloud, TransferSide::local, operation, true, false);
                    build.trees(TransferSide::cloud, TransferSide::local, operation);
                    build.trees(TransferSide::local, TransferSide::cloud, operation);
                }
                build.files(TransferSide::cloud, TransferSide::local, TransferOperation::copy, false, true);
                const auto zips = std::make_shared<ZipStage>(build.stage);
                zip_cases(zips, false, random, build.cases);
                shiftly_cases(build.stage, random, build.cases);
                // Last, so that the seeded draws of the cases before stay as they were.
                zip_cases(zips, true, random, build.cases);
                return build.cases;
            }};
}

}  // namespace cvn::reliability
