// The server answering with errors and pauses: 500 once and always, bursts
// of 503 SlowDown, an object gone between the listing and its GET, bodies
// that stall (briefly, and past the client's idle limit), lost answers to
// the requests that open and finish a multipart upload, and a listing whose
// continuation tokens go round in a circle forever (bounded, a failure, never
// a hang), and a stall that never ends at each request a job sends, then a
// cancel that must end the job within a second.
#include "campaign_table.h"
#include "cvn/s3/s3_transfers.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace cvn::reliability {
namespace {

using test::TransferSide;

// Two whole parts and 12345 bytes over: cut at TRANSFER_PART_SIZE, such a file takes three parts,
// the last one short. The cast comes before the multiplication so that the product is computed in
// 64 bits.
constexpr qint64 MULTIPART = 2 * qint64(s3::TRANSFER_PART_SIZE) + 12345;

using Arm = std::function<void(const FaultScene&)>;

// One Fault is reused for several transfers: its arm and expect are copied into each TransferCase.
// The default, Expect::either, is for faults a client may survive or may report.
struct Fault {
    QString name;
    Arm arm;
    Expect expect = Expect::either;
    bool slow = false;  // longer than the client's idle limit: full runs only
};

// One request kind a job sends, held by the server for good.
struct Stall {
    QString name;
    TransferSide from;
    qint64 size;
    // 0 stands for a single file of `size` bytes, any other value for a tree of that many files.
    int files;
    // More than one selector when several request kinds have to hang together, as for the parts
    // and the abort.
    std::vector<test::RequestSelector> held;
};

std::vector<Stall> stalls()
{
    // With a count of 1000, retries and further parts are held too, not just the first request. An
    // empty query_param leaves the method as the only criterion.
    const auto held = [](std::string method, std::string query_param = {}) {
        return test::RequestSelector{.count = 1000, .method = std::move(method), .query_param = std::move(query_param)};
    };
    // Multipart requests share their methods with other requests, so the query parameter tells
    // them apart: POST with "uploads" opens an upload, POST with "uploadId" finishes it, PUT with
    // "partNumber" carries a part and DELETE with "uploadId" aborts.
    return {
        {"the listing", TransferSide::cloud, 1000, 4, {held("GET", "list-type")}},
        {"the GET", TransferSide::cloud, 1000, 0, {held("GET")}},
        {"a folder marker's HEAD", TransferSide::local, 1000, 4, {held("HEAD")}},
        {"the PUT", TransferSide::local, 1000, 0, {held("PUT")}},
        {"the request opening a multipart upload", TransferSide::local, MULTIPART, 0, {held("POST", "uploads")}},
        {"every part", TransferSide::local, MULTIPART, 0, {held("PUT", "partNumber")}},
        {"the request finishing a multipart upload", TransferSide::local, MULTIPART, 0, {held("POST", "uploadId")}},
        {"every part and the abort", TransferSide::local, MULTIPART, 0,
         {held("PUT", "partNumber"), held("DELETE", "uploadId")}},
    };
}

// A listing page that always says more follows, its token going a, b, a, b, ...
std::string circling_page(const std::string& query)
{
    // The first request has no token and gets "a", the request carrying "a" gets "b", and the one
    // carrying "b" gets "a" again. Neighbouring tokens always differ, so comparing a token with
    // just the one before it does not reveal the circle.
    const std::string next = query.find("continuation-token=a") != std::string::npos ? "b" : "a";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>vault</Name>"
           "<KeyCount>0</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>true</IsTruncated>"
           "<NextContinuationToken>"
        + next + "</NextContinuationToken></ListBucketResult>";
}

// The shared faults hit the method that carries the file's bytes: GET for a download, PUT for an
// upload. Faults that never let up expect a failure, while those that end leave the result open.
std::vector<Fault> faults_for(TransferSide from)
{
    const std::string method = from == TransferSide::cloud ? "GET" : "PUT";
    // The lambdas capture `method` by value because they run long after this function has
    // returned.
    std::vector<Fault> faults{
        {"500 once", [method](const FaultScene& c) { c.server.fail({.method = method}, 500, "InternalError"); }},
        {"500 every time", [method](const FaultScene& c) { c.server.fail({.count = 1000, .method = method}, 500, "InternalError"); },
         Expect::failure},
        {"a burst of three 503 SlowDown",
         [method](const FaultScene& c) { c.server.fail({.count = 3, .method = method}, 503, "SlowDown", "Please reduce your request rate."); }},
        {"503 SlowDown every time",
         [method](const FaultScene& c) { c.server.fail({.count = 1000, .method = method}, 503, "SlowDown", "Please reduce your request rate."); },
         Expect::failure},
        {"a 2 s delay before the answer", [method](const FaultScene& c) { c.server.delay({.method = method}, 2000ms); }},
    };
    if (from == TransferSide::cloud) {
        faults.push_back({"the body stalls 2 s", [](const FaultScene& c) { c.server.stall_body({.method = "GET"}, 100, 2000ms); }});
        // Marked slow because the stall lasts 65 s. Either ending is accepted, since a client may
        // retry or give up.
        faults.push_back(
            {"the body stalls past the idle limit", [](const FaultScene& c) { c.server.stall_body({.method = "GET"}, 100, 65000ms); },
             Expect::either, true});
    } else {
        faults.push_back({"the answer opening a multipart upload is lost",
                          [](const FaultScene& c) { c.server.drop_connection({.method = "POST", .query_param = "uploads"}); }});
        // A lost connection does not tell the client whether the object was already assembled, so
        // success and failure are both accepted here.
        faults.push_back({"the answer finishing a multipart upload is lost",
                          [](const FaultScene& c) { c.server.drop_connection({.method = "POST", .query_param = "uploadId"}); }});
        // S3 may send status 200 for this request and still put an error in the body, so the
        // status alone does not prove that the object exists.
        faults.push_back({"CompleteMultipartUpload answers 200 with an error",
                          [](const FaultScene& c) { c.server.answer_error_in_200({.method = "POST", .query_param = "uploadId"}); }});
    }
    return faults;
}

}  // namespace

Campaign server_errors_campaign()
{
    return {QStringLiteral("errors"), QStringLiteral("2 server errors and stalls"), [](QRandomGenerator&) {
                // Each case holds a share of this one stage, which therefore lives until the last
                // case is gone.
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                // `spec` is taken by value so that the fault can be written into it. The case's
                // lambda then copies the stage and the spec, and nothing in it refers to this
                // function's locals.
                const auto add = [&](const QString& name, TransferCase spec, const Fault& fault) {
                    spec.fault = fault.arm;
                    spec.expect = fault.expect;
                    cases.push_back({name + ", " + fault.name, [stage, spec](Findings& found) { stage->run(spec, found); },
                                     fault.slow});
                };
                // Seven download faults and eight upload faults, each with two operations and
                // three shapes, give 15 × 2 × 3 = 90 cases. The stalls add 8 and the last loop 4.
                for (const auto from : {TransferSide::cloud, TransferSide::local}) {
                    const TransferSide to = from == TransferSide::cloud ? TransferSide::local : TransferSide::cloud;
                    const QString direction = from == TransferSide::cloud ? "download" : "upload";
                    for (const Fault& fault : faults_for(from)) {
                        for (const auto operation : {TransferOperation::copy, TransferOperation::cut}) {
                            const QString verb = operation == TransferOperation::cut ? " move" : " copy";
                            add(direction + verb + " of 1000 B", {.from = from, .to = to, .operation = operation}, fault);
                            add(direction + verb + " of a multipart file",
                                {.from = from, .to = to, .operation = operation, .size = MULTIPART, .replaces = true},
                                fault);
                            add(direction + verb + " of a tree of 4 files",
                                {.from = from, .to = to, .operation = operation, .files = 4}, fault);
                        }
                    }
                }
                // The key must name a file that the stage puts in its source tree, or the fault
                // would never fire. The count makes retries meet the same 404.
                const Fault vanished{"an object gone between the listing and its GET", [](const FaultScene& c) {
                                         c.server.fail({.count = 1000, .method = "GET", .key = c.prefix + "src/tree/sub/f1.bin"},
                                                       404, "NoSuchKey", "The specified key does not exist.");
                                     }};
                // Each page uses up one of the count, so it is set far beyond what a bounded
                // client asks for. Were it to run out, the circle would be broken and the listing
                // could end.
                const Fault circling{"a listing whose tokens circle forever",
                                     [](const FaultScene& c) { c.server.answer_with({.count = 1000000, .method = "GET", .query_param = "list-type"},
                                                                 circling_page); },
                                     Expect::failure};
                // These cases bypass `add` because they carry no Fault: the held requests travel
                // in `stalled`.
                for (const Stall& stall : stalls()) {
                    const bool download = stall.from == TransferSide::cloud;
                    TransferCase spec{.from = stall.from,
                                      .to = download ? TransferSide::local : TransferSide::cloud,
                                      .size = stall.size,
                                      .files = stall.files,
                                      .stalled = stall.held,
                                      .timeout_ms = 30000};
                    // A tree is named by its file count whatever its size. The last branch is a
                    // fixed text, so a single file of another size in stalls() needs a branch of
                    // its own.
                    const QString what = stall.files ? QStringLiteral("a tree of %1 files").arg(stall.files)
                        : stall.size == MULTIPART   ? QStringLiteral("a multipart file")
                                                    : QStringLiteral("1000 B");
                    cases.push_back({QStringLiteral("%1 copy of %2, %3 held for good, then a cancel")
                                         .arg(download ? "download" : "upload", what, stall.name),
                                     [stage, spec](Findings& found) { stage->run(spec, found); }});
                }
                // Downloads only, since both faults strike requests that read from the cloud: the
                // listing and the GET of a listed object.
                for (const auto operation : {TransferOperation::copy, TransferOperation::cut}) {
                    const QString verb = operation == TransferOperation::cut ? "download move" : "download copy";
                    for (const Fault& fault : {vanished, circling})
                        add(verb + " of a tree of 4 files",
                            {.from = TransferSide::cloud, .to = TransferSide::local, .operation = operation, .files = 4,
                             .timeout_ms = 60000},
                            fault);
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
