// A local ZIP file open for reading through libzip, and one member's bytes.
#pragma once

#include <QString>
#include <QtGlobal>

#include <zip.h>

namespace cvn::zip {

class ZipArchive {
public:
    // How strictly the archive is read. `checked` compares every member's
    // local header with the central directory and refuses a name twice;
    // `lenient` takes names twice, so that the caller can name the member.
    enum class Reading { checked, lenient };
    // A name found twice while reading `checked`.
    struct DuplicateNames {};

    // Opens the local file `path`. Throws ValueError when it is not a ZIP file
    // or is damaged, DuplicateNames as above, SystemFailure when it cannot be
    // opened.
    ZipArchive(const QString& path, Reading reading);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zip_t* get() const { return archive_; }
    qint64 file_size() const { return file_size_; }
    int member_count() const { return member_count_; }

private:
    zip_t* archive_ = nullptr;
    qint64 file_size_ = 0;
    int member_count_ = 0;
};

// One member's decompressed bytes; libzip tests the checksum and the stated
// size when a read meets the end.
class MemberReader {
public:
    // Throws ValueError naming `shown` when the member cannot be opened.
    MemberReader(const ZipArchive& archive, int index, const QString& shown);
    ~MemberReader();
    MemberReader(const MemberReader&) = delete;
    MemberReader& operator=(const MemberReader&) = delete;

    // Up to `size` bytes; 0 at the end. Throws ValueError naming the member on
    // a failed checksum or damaged data.
    qint64 read(char* data, qint64 size);

private:
    zip_file_t* file_ = nullptr;
    QString shown_;
};

}  // namespace cvn::zip
