// A still picture of an editable copy, taken while its editor may be
// writing: the copy is opened without following a link and must be a
// regular file, then its bytes are copied and the copy is examined again, so
// a snapshot is only ever of one settled version of the file at that path.
#pragma once

#include "cvn/platform/file_descriptor.h"
#include "window/save_back/copy_signature.h"

#include <QString>

#include <functional>
#include <optional>

namespace cvn {

class CopySnapshot {
public:
    // Copied per call of the kernel's copy.
    static constexpr qint64 BLOCK = 1048576;

    // The copy opened for reading; none when nothing is there, it cannot be
    // examined, or it is a link or anything but a regular file.
    static std::optional<CopySnapshot> open(const QString& local);

    qint64 size() const { return opened_.identity.size; }
    // Copies the bytes into the new file `target` (0600). False when the
    // copy changed while it was read or no longer is the file at its path:
    // the snapshot is then of nothing settled. `between_blocks` may throw to
    // stop. Throws platform::SystemFailure when reading or writing fails.
    bool copy_to(const QString& target, const std::function<void()>& between_blocks) const;

private:
    CopySnapshot(QString local, platform::FileDescriptor file, CopySignature opened);

    QString local_;
    platform::FileDescriptor file_;
    CopySignature opened_;
};

}  // namespace cvn
