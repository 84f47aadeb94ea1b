// The private folder one file of a transfer passes through on its way between
// two clouds or from a cloud to the local disk: made for that file, removed
// with its content when it goes, whatever happened, and named in the
// in-flight journal meanwhile, so that one a killed run left goes at the
// next start.
#pragma once

#include "cvn/platform/free_space.h"
#include "cvn/platform/in_flight_journal.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace cvn {

// What a staged file must leave free on the staging folder's drive.
inline constexpr qint64 STAGING_HEADROOM = 21474836480;  // 20 GiB

class StagingFolder {
public:
    // Makes "cvn-cloud-transfer-XXXXXX" in `parent`, the per-user private
    // temporary folder when empty. Throws SystemFailure or OperationError.
    explicit StagingFolder(const QString& parent = {});
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    QString path() const { return folder_.path(); }
    // "file" inside it.
    QString file() const;

    // Throws CloudWriteError "Not enough free disk space for this transfer
    // while retaining 20 GiB headroom." unless `free_space` of this folder
    // leaves `reserve` bytes and the headroom; an unknown answer passes.
    void require_room(qint64 reserve, const platform::FreeSpace& free_space) const;
    // The test of require_room, as an answer.
    bool has_room(qint64 reserve, const platform::FreeSpace& free_space) const;

private:
    // Forgotten after the folder is gone: declared before it.
    std::optional<platform::InFlightRecord> journal_;
    QTemporaryDir folder_;
};

}  // namespace cvn
