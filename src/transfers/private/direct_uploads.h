// Local files uploaded straight to the target, create-only, with the byte
// progress of the whole action and the identity each file had before it went.
#pragma once

#include "cvn/platform/file_identity.h"
#include "storage/operation_context.h"

#include <QString>

#include <mutex>

namespace cvn {

class ActionProgress;
class StorageProvider;

inline constexpr char COPIED_SOURCE_CHANGED[] =
    "The local source changed during upload; the cloud copy may not match it.";

// A context that the action's cancel stops, also inside a request.
OperationContext action_context(const ActionProgress& progress);

// Reports a text from inside a transfer's callback: never throws, since the
// call it sits in stops on the cancel by itself.
void report_from_callback(ActionProgress& progress, const QString& text);

// Safe for the threads of a file pool, each with its own target provider.
class DirectUploads {
public:
    // `total`: the bytes of every file the action uploads, 0 when unknown.
    DirectUploads(ActionProgress& progress, qint64 total);

    // Uploads `local` to `target_path` of `target` without replacing anything: reports
    // `active_text` at every callback and the action's bytes under
    // `bytes_text`, this file's counted up to its size. Returns the identity
    // the file had before; throws CloudWriteError "This upload exceeds the
    // 20 GiB per-file limit." above it, before anything is sent.
    // `into_new_folder`: its folder was made, empty, by this action.
    platform::FileIdentity upload(StorageProvider& target, const QString& local, const QString& target_path,
                                  const QString& active_text, const QString& bytes_text, bool into_new_folder);

    // upload(), then CloudWriteError COPIED_SOURCE_CHANGED when the file is no
    // longer the one that went up: the copy would claim a version that never was.
    platform::FileIdentity upload_unchanged(StorageProvider& target, const QString& local, const QString& target_path,
                                            const QString& active_text, const QString& bytes_text,
                                            bool into_new_folder);

private:
    // Counts `more` bytes sent and reports the sum, in the order counted.
    void add_bytes(const QString& text, qint64 more);

    ActionProgress& progress_;
    const qint64 total_;
    std::mutex sent_mutex_;
    qint64 sent_ = 0;
};

}  // namespace cvn
