// The create-only upload of one finished Studio output, shared by Shiftly's
// and Folivo's upload workers: the provider it went through and the words
// its failure is shown in.
#pragma once

#include "storage/operation_context.h"

#include <QString>

#include <functional>
#include <memory>

namespace cvn {
class StorageProvider;
}  // namespace cvn

namespace cvn::studios {

class OutputUpload {
public:
    // Called on the uploading thread; the window's shared provider of the
    // built-in cloud may be what it returns.
    using ProviderSource = std::function<std::shared_ptr<StorageProvider>()>;

    explicit OutputUpload(ProviderSource provider_source);

    // Gets the provider from the source unless it has it already, so that
    // close() reaches it however the work then ends. A failure is worded as
    // run()'s are.
    void prepare();
    // prepare(), then uploads `local` to `remote` without replacing anything
    // there. A failure is rethrown after failure() has its text: a refusal
    // the provider words itself (a taken name, a named connection's
    // CloudWriteError) as it stands, anything else in safe_error's words.
    // `context` stops the upload, also one the service stopped answering.
    void run(const QString& local, const QString& remote, const OperationContext& context = {});
    // Empty unless prepare() or run() failed.
    const QString& failure() const { return failure_; }
    // Drops the provider's client when there is one; once the work is over.
    void close();

private:
    // Runs `step`; what it throws is worded into failure_ and rethrown.
    void worded(const std::function<void()>& step);

    const ProviderSource provider_source_;
    std::shared_ptr<StorageProvider> provider_;
    QString failure_;
};

}  // namespace cvn::studios
