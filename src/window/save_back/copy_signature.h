// What an editable copy looked like when last seen. Size and modification
// time alone miss a same-size save within one time-stamp tick (milliseconds
// on ext4, two seconds on FAT); a rename-over changes the inode and any
// write changes the status-change time, which no editor sets back.
#pragma once

#include "cvn/platform/file_identity.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace cvn {

struct CopySignature {
    platform::FileIdentity identity;
    std::int64_t changed_ns = 0;  // st_ctim

    friend bool operator==(const CopySignature&, const CopySignature&) = default;
};

CopySignature copy_signature_of(const struct stat& status);
// lstat(2) of the path: none when nothing is there, it cannot be examined,
// or it is not a regular file (a link is never followed, so never sent).
std::optional<CopySignature> copy_signature(const QString& path);
// fstat(2) of an open copy; none when it fails.
std::optional<CopySignature> handle_signature(int fd);

}  // namespace cvn
