// ZIP jobs (a compress of a folder of four files, an extract of their
// archive) between local folders and the built-in cloud on our own S3 test
// server, one fault each, and what must hold once the job ended:
//  - a failure says so, its message ends with the staging folder's line and
//    that folder is still there, and no raw service text is in it;
//  - nothing half-written under the destination name: the archive (a local
//    file or the object at its key) is absent or whole, after a failure of a
//    local compress absent; an extract's every file under a member's name
//    holds that member's whole bytes and nothing else is left beside them;
//  - after a success everything is there, whole.
// The cloud is the transfer stage's server and account (one built-in
// account per process), or a named connection on a server of its own, where
// the jobs take Bundra's form (the pane refuses ZIP commands there): the
// compress names each source's location, and the extract is "extract_many"
// into a folder of the connection. A kill runs the compress in a child process (`reliability_zip_driver`)
// with a private temporary folder of its own, whose staging folders are
// counted afterwards.
#pragma once

#include "campaign.h"
#include "storage/zip/zip_job.h"
#include "support/fixtures/temp_tree.h"
#include "transfer_stage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cvn::test {
struct WritableConnection;
}

namespace cvn::reliability {

struct ZipCase {
    bool compress = true;  // else the extract of the folder's archive
    bool cloud = false;    // the sources, the archive and the destination all in the built-in cloud
    bool named = false;    // … or all on a named connection (with `cloud`)
    qint64 file_size = 64 * 1024;
    // Armed on the server with the case's key prefix ("z<n>/") before the job runs.
    std::function<void(test::S3TestServer&, const std::string& prefix)> fault = {};
    // Holds while the job runs (a filler file, a file-size limit).
    std::function<std::shared_ptr<void>()> during = {};
    // The folder a local case's folder is made in; empty: the stage's.
    QString local_root = {};
    // The free space the job is told of (past its bomb check); empty: the file system's.
    bool plenty_of_room = false;
    // The compress runs in a child SIGKILLed this long after it started.
    std::optional<std::chrono::milliseconds> kill_after = {};
    Expect expect = Expect::either;
};

class ZipStage {
public:
    explicit ZipStage(std::shared_ptr<TransferStage> cloud);
    ~ZipStage();
    void run(const ZipCase& spec, Findings& findings);

private:
    // The server that holds a cloud case's objects, and its bucket.
    test::S3TestServer& server(const ZipCase& spec);
    std::string bucket(const ZipCase& spec) const;
    ZipJob named_job(const ZipCase& spec, const QString& source, const QString& destination);

    std::shared_ptr<TransferStage> cloud_;
    std::unique_ptr<test::WritableConnection> named_;  // made for the first named case
    test::TempTree root_;
    int cases_ = 0;
};

}  // namespace cvn::reliability
