// One save of an editable copy over its cloud object, on its own thread: a
// snapshot of the copy is taken in a private folder beside it, and only when
// its bytes differ from those last saved does it go up, through the
// connection's conditional save-back. The upload reads the snapshot, never
// the live copy, so the editor may go on saving meanwhile.
//
// Steps: copy examined (a link or anything but a regular file is never
// read) → size limit and disk headroom → snapshot → unchanged? → `uploading`
// → save_edited_file → provider closed. The worker keeps its own copy of
// everything it reads, so the session it came from may be replaced while it
// runs. Cancel is tested between blocks of the snapshot and its hash, and
// reaches the request in flight.
#pragma once

#include "cvn/errors.h"
#include "cvn/job.h"
#include "cvn/platform/free_space.h"
#include "storage/connections/edit_fingerprint.h"
#include "window/save_back/connection_provider_maker.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace cvn {

namespace platform {
class InFlightRecord;
}

// The save was stopped on request; what() tells what is kept.
class SaveBackStopped : public CancelledError {
public:
    SaveBackStopped();
};

struct SaveBackInput {
    QString local;
    QString remote;
    ConnectionProviderMaker factory;
    EditFingerprint fingerprint;
    QString saved_hash;
    platform::FreeSpace free_space;
};

// What a save that did not fail found.
struct SaveBackResult {
    enum class Kind {
        // The copy changed while its snapshot was taken, or could not be
        // examined: try again at the next quiet poll.
        retry,
        // The snapshot holds the bytes already in the cloud.
        unchanged,
        // Uploaded: the snapshot's hash, the object's new fingerprint and the
        // key of the previous version's history copy.
        saved,
    };
    Kind kind = Kind::retry;
    QString hash;
    EditFingerprint fingerprint;
    QString backup;
};

class SaveBackWorker : public Job {
    Q_OBJECT

public:
    static constexpr char STOPPED_MESSAGE[] =
        "Save-back stopped. Your edited local copy is retained. Refresh the remote file before retrying.";
    static constexpr char TOO_LARGE_MESSAGE[] =
        "Save-back larger than 5 GiB is not supported. Your edited local copy is retained.";
    static constexpr char NO_HEADROOM_MESSAGE[] =
        "Not enough disk headroom to prepare save-back safely. Your edited local copy is retained.";

    explicit SaveBackWorker(SaveBackInput input, QObject* parent = nullptr);
    ~SaveBackWorker() override;

    const QString& local() const { return input_.local; }
    // After `ended` with success.
    const SaveBackResult& result() const { return result_; }

Q_SIGNALS:
    // The snapshot differs from the cloud's bytes and its upload begins;
    // emitted at most once, before `ended`.
    void uploading();
    // Bytes of the snapshot sent so far and its size, after `uploading`, at
    // most every 0.1 s.
    void bytes_sent(qint64 done, qint64 total);

protected:
    // A failure ends the job with the user's text: a CloudWriteError's as
    // it is, a cancel as STOPPED_MESSAGE, anything else through safe_error.
    void work() override;
    // Removes the snapshot folder (a kill leaves it in the in-flight
    // journal for the next start) and closes the provider.
    void clean_up() override;

private:
    SaveBackResult save();
    // Fails with SaveBackStopped once a cancel was asked for.
    void check() const;

    const SaveBackInput input_;
    SaveBackResult result_;
    std::unique_ptr<QTemporaryDir> snapshot_folder_;
    std::unique_ptr<platform::InFlightRecord> journal_;
    std::unique_ptr<StorageProvider> provider_;
};

}  // namespace cvn
