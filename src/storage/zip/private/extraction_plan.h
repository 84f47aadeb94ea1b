// Every member of an archive as extraction will place it, and the refusals
// that must come before the first byte is written.
#pragma once

#include "storage/zip/private/member_path.h"

#include <QString>
#include <QtGlobal>

#include <sys/types.h>
#include <time.h>
#include <vector>

namespace cvn::zip {

class ZipArchive;

struct PlannedMember {
    enum class Kind { file, folder };

    QString name;  // as the archive spells it, for messages and progress
    MemberPath path;
    Kind kind = Kind::file;
    qint64 size = 0;    // the decompressed size it declares
    mode_t mode = 0;    // permission bits before the umask
    time_t modified = 0;
};

// Reads the central directory. Throws ValueError, naming the member, for an
// encrypted member, a compression method this build cannot read, a component
// over 255 bytes, a name twice or used as both a file and a folder; and for
// declared sizes over `free_space` (when known, >= 0) less the reserve or over
// the archive's size times deflate's ceiling. Unsafe names are left for the
// extraction to refuse in archive order.
std::vector<PlannedMember> plan_extraction(const ZipArchive& archive, qint64 free_space);

}  // namespace cvn::zip
