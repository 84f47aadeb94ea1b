// Shiftly's runs as its panel drives them: the conversion job of five
// photos (about 10 MiB, so an upload goes in two parts) into a local folder,
// or into a private staging folder whose PDF the upload job then sends to
// the built-in cloud on our own S3 test server; one fault each, and what
// must hold once the run ended:
//  - a failure says so; an upload's message ends with the staged PDF's line,
//    and that PDF is still there, whole;
//  - nothing half-written under a real name: the local PDF is absent after a
//    failure and whole after a success, with no part file beside it; the
//    object at the PDF's key is absent or the whole staged PDF;
//  - no multipart upload is left open.
#pragma once

#include "campaign.h"
#include "support/fixtures/temp_tree.h"
#include "transfer_stage.h"

#include <functional>
#include <memory>

namespace cvn::reliability {

struct ShiftlyCase {
    bool cloud = false;  // the PDF goes to the built-in cloud, else to a local folder
    // Armed on the server with the PDF's key before the upload runs.
    std::function<void(test::S3TestServer&, const std::string& key)> fault = {};
    // Holds while the conversion runs (a filler file, a file-size limit).
    std::function<std::shared_ptr<void>()> during = {};
    // The folder a local output is written in; empty: the stage's.
    QString local_root = {};
    Expect expect = Expect::either;
};

class ShiftlyStage {
public:
    explicit ShiftlyStage(std::shared_ptr<TransferStage> cloud);
    void run(const ShiftlyCase& spec, Findings& findings);

private:
    std::shared_ptr<TransferStage> cloud_;
    test::TempTree root_;
    QStringList photos_;
    int cases_ = 0;
};

}  // namespace cvn::reliability
