/*
 * Reads an archive back in full through libzip, using one buffer for all members. A failure to
 * open the archive or a member, or to read one, ends in the same error.
 */
#include "storage/zip/zip_verification.h"

#include <QFile>

#include <zip.h>

#include <memory>
#include <vector>

namespace cvn {

namespace {

constexpr std::size_t CHUNK = std::size_t(1) << 20;

void verification_failed() { throw ValueError(QString::fromLatin1(ZIP_VERIFICATION_FAILED)); }

}  // namespace

void verify_archive(const QString& path, const OperationContext& context)
{
    int code = 0;
    // ZIP_CHECKCONS adds consistency checks on opening. Nothing is changed here, so discarding is
    // enough to close the archive.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code), &zip_discard);
    if (!archive)
        verification_failed();
    std::vector<char> buffer(CHUNK);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> member(
            zip_fopen_index(archive.get(), zip_uint64_t(index), 0), &zip_fclose);
        if (!member)
            verification_failed();
        zip_int64_t got = 0;
        // An empty member is also read once, and a cancel is noticed before each chunk of at most
        // 1 MiB.
        do {
            context.throw_if_cancelled();
            got = zip_fread(member.get(), buffer.data(), buffer.size());
        } while (got > 0);
        if (got < 0)
            verification_failed();
    }
}

}  // namespace cvn
