// Copies and moves run by the real transfer worker between a local folder
// and the built-in cloud on our own S3 test server, one fault each, and the
// invariants every such job must keep checked after it ended:
//  - a target holds its old bytes or the whole new ones (SHA-256), nothing else
//    under a real name;
//  - a moved source goes only once its whole copy exists; a copy's source and
//    a failed or cancelled move's sources stay byte-identical;
//  - no part file and no unfinished multipart upload remains;
//  - a failure or cancel never reads as success, its message reaches the
//    status line, and a lost connection is reported as one;
//  - nothing outside the case's folders changes, and no link in the target is
//    written through.
#pragma once

#include "campaign.h"
#include "side_digest.h"
#include "cvn/job.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/s3/cloud_account_server.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QSet>

namespace cvn {
class TransferWorker;
}

namespace cvn::reliability {

inline constexpr qint64 MiB = 1024 * 1024;

// What the job's end may be under its fault.
enum class Expect {
    either,              // the fault may be overcome (retries) or end the job
    success,             // the faults must be overcome
    failure,             // the job must fail
    connection_failure,  // the job must fail, as a lost connection
};

// What a fault is armed on: the server, the job, and the case's key prefix
// ("c<n>/"; the source is below "c<n>/src/", the target below "c<n>/dst/").
struct FaultScene {
    test::S3TestServer& server;
    TransferWorker& job;
    std::string prefix;
};

struct TransferCase {
    test::TransferSide from = test::TransferSide::local;
    test::TransferSide to = test::TransferSide::cloud;
    TransferOperation operation = TransferOperation::copy;
    qint64 size = 1000;  // bytes of each file
    int files = 0;       // 0: the item is one file; else a folder of this many files
    // The target already holds an older item of the same name.
    bool replaces = false;
    // The target's file of that name is a link to a file outside the target.
    bool link_in_target = false;
    // Arms the one fault: on the server, or through the job (a cancel hook).
    std::function<void(const FaultScene&)> fault = {};
    // Cancels the job this long after it started.
    std::optional<std::chrono::milliseconds> cancel_after = {};
    // Requests the server takes and never answers while the job runs: the job
    // is cancelled 200 ms after the first arrives and must end cancelled
    // within a second of the cancel. Held requests are never applied; an
    // upload whose abort is held stays open (the journal keeps it).
    std::vector<test::RequestSelector> stalled = {};
    // Holds while the job runs (a file-size limit, a filler file): made after
    // the fixtures, dropped once the job ended.
    std::function<std::shared_ptr<void>()> during = {};
    // The folder the local target's case folder is made in; empty: the stage's.
    QString target_root = {};
    // Runs the job in a child process and SIGKILLs it: `kill_at` arms the
    // kill on the server (it is handed the kill), else it comes `kill_after`
    // the job started. Then the leftovers are counted (private part files and
    // open uploads may remain), the program's start-up clean-up runs, and the
    // same job runs again here and must succeed.
    std::function<void(test::S3TestServer&, std::function<void()> kill)> kill_at = {};
    std::optional<std::chrono::milliseconds> kill_after = {};
    Expect expect = Expect::either;
    int timeout_ms = 180000;

    bool killed() const { return kill_at || kill_after; }
};

class TransferStage {
public:
    static constexpr char BUCKET[] = "vault";

    TransferStage();

    test::S3TestServer& server() { return *server_.own(); }
    cloud::AccountSettings account() const { return server_.settings(); }
    void run(const TransferCase& spec, Findings& findings);

private:
    // Where one case's folders are: "c<n>/src" and "c<n>/dst" on both sides.
    struct Layout {
        QString prefix;
        QString target_root = {};  // where local_target's case folder is
        QString local_source;
        QString local_target;
        QString item;
        QString source_folder;  // provider paths
        QString target_folder;
    };
    // Part files (local paths) and open uploads (ids) of the case.
    struct Leftovers {
        QSet<QString> part_files;
        QSet<QString> uploads;
    };
    // What the case's sides held before the job ran.
    struct Before {
        SideDigest source;
        SideDigest target;
        SideDigest local_outside;
        SideDigest target_root_outside;
        SideDigest cloud_outside;
    };

    Layout layout_of(const TransferCase& spec) const;
    void seed(const TransferCase& spec, const Layout& layout);
    Before take_before(const TransferCase& spec, const Layout& layout) const;
    JobEnd run_job(const TransferCase& spec, const Layout& layout, const Before& before, Findings& findings,
                   const Leftovers& tolerated = {});
    // How the child ended: killed, or the job's own end when the kill came too late.
    std::optional<JobEnd> run_killed_child(const TransferCase& spec, const Layout& layout, Findings& findings);
    void after_kill(const TransferCase& spec, const Layout& layout, const Before& before, Findings& findings);
    SideDigest source_digest(const TransferCase& spec, const Layout& layout) const;
    SideDigest target_digest(const TransferCase& spec, const Layout& layout) const;
    void check_bytes(const TransferCase& spec, const Layout& layout, const Before& before, const JobEnd& end,
                     Findings& findings) const;
    Leftovers leftovers_of(const Layout& layout) const;
    // Part files and open uploads other than the tolerated ones (a kill's) are failures.
    void check_leftovers(const Layout& layout, const Before& before, Findings& findings,
                         const Leftovers& tolerated = {}) const;
    void remove_case(const Layout& layout);

    test::CloudAccountServer server_;
    test::TempTree root_;
    int cases_ = 0;
};

}  // namespace cvn::reliability
