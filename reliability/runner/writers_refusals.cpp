// The service refuses a write's condition, 412 PreconditionFailed or 409
// ConditionalRequestConflict, at each point that sends one: the create-only
// put of a file, a folder's marker, a multipart completion, a copy bound to
// its source's ETag (in a move and in a move to Trash) and the conditional
// delete of a copied source. Each must end refused with its own text, never
// as a success, with its source whole and no upload left open; a refused
// creation leaves nothing at its path.
#include "writer_cases.h"
#include "writer_clients.h"
#include "writer_operations.h"
#include "writer_texts.h"

#include <QTemporaryDir>

namespace cvn::reliability {
namespace {

using Operation = WriterOperation;

struct Point {
    QString name;
    Operation operation;
    test::RequestSelector at;  // counted from the moment the operation starts
    QStringList refusals;
    bool b2_too;  // the B2-like bucket sends this condition as well
};

const QStringList COPY_REFUSALS{DESTINATION_TAKEN, SOURCE_CHANGED};

std::vector<Point> points()
{
    return {
        {"a file's create-only put", Operation::small_upload, {.method = "PUT"}, {DESTINATION_EXISTS}, false},
        {"a folder's marker", Operation::folder, {.method = "PUT"}, {LOCATION_EXISTS}, false},
        {"a multipart completion", Operation::parted_upload, {.method = "POST", .query_param = "uploadId"},
         {COMPLETION_UNCONFIRMED}, false},
        {"a move's copy", Operation::move, {.method = "PUT"}, COPY_REFUSALS, true},
        {"a Trash copy", Operation::trash, {.method = "PUT"}, COPY_REFUSALS, true},
        {"a move's delete of its source", Operation::move, {.method = "DELETE"}, {SOURCE_CHANGED}, false},
        {"a Trash move's delete of its source", Operation::trash, {.method = "DELETE"}, {SOURCE_CHANGED}, false},
    };
}

struct Refusal {
    int status;
    std::string code;
};

const std::vector<Refusal> REFUSALS{{412, "PreconditionFailed"}, {409, "ConditionalRequestConflict"}};

const std::string SOURCE_BYTES = "the source, seen once";

void refuse(WriterStage& stage, const QString& kind, const Point& point, const Refusal& refusal, Findings& found)
{
    test::S3TestServer& server = stage.server(kind);
    const QString folder = stage.fresh_folder();
    const QString source = folder + QStringLiteral("/a.txt");
    const QString target = folder + QStringLiteral("/b");
    const bool creates = point.operation != Operation::move && point.operation != Operation::trash;
    QTemporaryDir local;
    const qint64 size = point.operation == Operation::parted_upload ? PARTED_FILE : 1000;
    const QString file = local_file(local, QStringLiteral("upload.bin"), std::string(std::size_t(size), 'u'));
    if (!creates)
        server.put_object(WRITER_BUCKET, source.toStdString(), SOURCE_BYTES);
    const auto provider = stage.connection(kind).provider();
    server.fail(point.at, refusal.status, refusal.code, "Injected refusal.");

    const WriteOutcome outcome =
        attempt([&] { return run_operation(*provider, point.operation, file, source, target); });
    server.clear_faults();
    found.ending = outcome.describe();

    if (outcome.end != WriteOutcome::End::refusal || !point.refusals.contains(outcome.text))
        found.fail(QStringLiteral("ended %1").arg(outcome.describe()));
    if (outcome.end == WriteOutcome::End::other)
        ++found.crashes;
    if (creates && (server.object(WRITER_BUCKET, target.toStdString())
                    || server.object(WRITER_BUCKET, target.toStdString() + "/")))
        found.fail(QStringLiteral("a refused creation left an object at its path"));
    if (!creates) {
        const auto kept = server.object(WRITER_BUCKET, source.toStdString());
        if (!kept || kept->data != SOURCE_BYTES) {
            ++found.files_lost;
            found.fail(QStringLiteral("the source is gone or changed"));
        }
    }
    if (const int open = open_uploads_under(server, folder.toStdString() + "/")) {
        found.open_uploads += open;
        found.fail(QStringLiteral("%1 multipart uploads left open").arg(open));
    }
}

}  // namespace

std::vector<Case> refused_condition_cases(const Stage& stage, QRandomGenerator&)
{
    std::vector<Case> cases;
    for (const Point& point : points()) {
        for (const Refusal& refusal : REFUSALS) {
            for (const QString kind : {"b2", "r2", "s3"}) {
                if (kind == u"b2" && !point.b2_too)
                    continue;
                cases.push_back({QStringLiteral("%1 %2 at %3 on %4")
                                     .arg(refusal.status)
                                     .arg(QString::fromStdString(refusal.code), point.name, vendor_name(kind)),
                                 [stage, kind, point, refusal](Findings& found) {
                                     refuse(*stage, kind, point, refusal, found);
                                 }});
            }
        }
    }
    return cases;
}

}  // namespace cvn::reliability
