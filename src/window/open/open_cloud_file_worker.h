// The download of one cloud file into a local copy: a preview for the panes
// and the Studios' hand-off, or, given an edit root, an editable copy whose
// saves go back to the object. The object's size and version are asked first:
// a copy that would not fit is refused before any byte moves, and every byte
// fetched belongs to that one version. An editable copy is bound to the
// object's fingerprint, taken again after the bytes: an object replaced
// meanwhile leaves no copy. The copy appears whole under its name or not at
// all; an older copy stays until a new one is complete. The built-in cloud's
// failures keep their text; a named connection's reach the user through
// safe_error, but for the worker's own refusals and a cancel.
#pragma once

#include "cvn/errors.h"
#include "cvn/job.h"
#include "cvn/locations.h"
#include "cvn/platform/free_space.h"
#include "storage/connections/edit_fingerprint.h"
#include "storage/provider_factory.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace cvn {

// A download stopped on request.
class DownloadCancelled : public CancelledError {
public:
    DownloadCancelled();
};

class OpenCloudFileWorker : public Job {
    Q_OBJECT

public:
    static constexpr char CANCELLED_MESSAGE[] = "Download cancelled.";
    static constexpr char CHANGED_MESSAGE[] = "Cloud file changed during download.";
    static constexpr char NO_ROOM_MESSAGE[] = "Not enough free space for a preview copy of %1.";
    static constexpr char NO_HEADROOM_MESSAGE[] = "Insufficient disk headroom for cloud editing.";
    // The service named neither a version nor a tag: the bytes could not be
    // bound to what a save-back will compare against.
    static constexpr char UNBOUND_MESSAGE[] = "This cloud file cannot be opened for editing: its service names no "
                                              "version or tag for it.";
    static constexpr char NOT_EDITABLE_MESSAGE[] = "This connection cannot open files for editing.";
    static constexpr int MAX_ATTEMPTS = 3;
    // Before the second and the third attempt.
    static constexpr std::chrono::milliseconds RETRY_WAITS[] = {std::chrono::milliseconds(450),
                                                                 std::chrono::milliseconds(900)};

    using FreeSpace = platform::FreeSpace;

    // `cloud_path` is the provider path of the file in `location`, whose
    // provider the worker builds on its own thread through `providers`;
    // `display_name` (the row's name) names the copy. With `edit_root` the
    // copy is editable: "<edit root>/<key>/<32 hex>/<name>", a folder of its
    // own per opening; without, a preview.
    OpenCloudFileWorker(const QString& cloud_path, const QString& display_name, const Location& location,
                        ProviderFactory providers, FreeSpace free_space, const QString& edit_root = {},
                        QObject* parent = nullptr);

    const QString& cloud_path() const { return cloud_path_; }
    const QString& display_name() const { return display_name_; }
    const QString& connection_id() const { return location_.id(); }
    const Location& location() const { return location_; }
    const ProviderFactory& provider_factory() const { return providers_; }
    bool is_editing() const { return !edit_root_.isEmpty(); }
    const QString& edit_root() const { return edit_root_; }
    // Read after a successful editing `ended`: the fingerprint of the version
    // the copy holds, and the copy's SHA-256 (lower-case hex). Without an
    // edit root both stay empty.
    const EditFingerprint& edit_fingerprint() const { return edit_fingerprint_; }
    const QString& edit_hash() const { return edit_hash_; }
    // After `ended`: the copy's absolute path on success, else the message of
    // the failure ("Download cancelled." after a cancel).
    QString result_text(const JobEnd& end) const;

Q_SIGNALS:
    // Bytes received of the whole (-1 until known), at most every 0.1 s.
    void bytes_progress(qint64 done, qint64 total);

protected:
    // fetch(), its failures mapped for a named connection.
    void work() override;
    void clean_up() override;
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    // The provider, the copy's folder, then the attempts of the download.
    void fetch();
    // The copy's folder, made private to the user on the way: the preview
    // folder of the file, or a new one of its own below the edit root.
    QString copy_folder();
    // One attempt: the size and tag, the room in `folder`, then the bytes.
    void download_once(const QString& folder, const QString& copy_path, const OperationContext& context);
    // One attempt of an editable copy into `part`: the fingerprint, the
    // headroom in `folder`, then the bytes of exactly that version.
    void download_editable_once(const QString& folder, const QString& part, const OperationContext& context);
    // The fingerprint again, unchanged, the hash, then the part takes the copy's name.
    void settle_editable(const QString& part, const QString& copy_path, const OperationContext& context);
    // Sleeps, but a cancel cuts it short.
    void wait_unless_cancelled(std::chrono::milliseconds pause) const;
    void throw_if_cancelled() const;

    const QString cloud_path_;
    const QString display_name_;
    const Location location_;
    const ProviderFactory providers_;
    const FreeSpace free_space_;
    const QString edit_root_;
    std::unique_ptr<StorageProvider> provider_;
    QString copy_path_;
    // An editable copy's download until it takes its name, and its folder,
    // both removed by clean_up when the run fails.
    QString edit_part_;
    QString edit_folder_;
    EditFingerprint edit_fingerprint_;
    QString edit_hash_;
    // The size the last HEAD told, -1 before.
    qint64 expected_size_ = -1;
};

}  // namespace cvn
