// One member of an archive being written, named as it will be stored.
#pragma once

#include <QString>

#include <sys/types.h>

#include <ctime>
#include <functional>

namespace cvn {

// zlib's default level, as zip uses it: libzip's own default is the slowest, 9,
// for about 1 % less on text.
inline constexpr unsigned DEFLATE_LEVEL = 6;

struct ZipMember {
    // "/"-separated; a folder's name ends with "/".
    QString name;
    bool is_folder = false;
    // The file whose bytes are stored; empty for a folder or a fetched file.
    QString local_path;
    // A file that is not on the disk yet (a cloud object): called just
    // before the member is written, returns the local file holding its bytes,
    // which is removed once the member is written.
    std::function<QString()> fetch;
    // Known before the bytes are read, -1 when unknown.
    qint64 size = -1;
    // Permission bits; 0 gives 0644 for a file and 0755 for a folder.
    mode_t mode = 0;
    // Seconds since the epoch; 0 takes the time of writing.
    std::time_t modified = 0;
};

// Nothing to deflate in a folder or an empty file, as zip also stores them.
inline bool stored_without_deflate(const ZipMember& member) { return member.is_folder || member.size == 0; }

}  // namespace cvn
