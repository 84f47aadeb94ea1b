#include "storage/zip/archive_extraction.h"

#include "cvn/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace cvn {

void extract_archive(const QString& archive, const QString& folder, const ExtractionProgress& progress,
                     const OperationContext& context)
{
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip)
        throw ValueError(QStringLiteral("Not a ZIP archive: %1").arg(QFileInfo(archive).fileName()));
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    const QDir root(folder);
    for (zip_int64_t index = 0; index < count; ++index) {
        context.throw_if_cancelled();
        const QString name = QString::fromUtf8(zip_get_name(zip.get(), zip_uint64_t(index), 0));
        const QString target = QDir::cleanPath(root.absoluteFilePath(name));
        if (!target.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
            throw ValueError(QStringLiteral("Unsafe pathname in ZIP: %1").arg(name));
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
        } else {
            QDir().mkpath(QFileInfo(target).path());
            std::unique_ptr<zip_file_t, decltype(&zip_fclose)> member(
                zip_fopen_index(zip.get(), zip_uint64_t(index), 0), &zip_fclose);
            QFile out(target);
            if (!member || !out.open(QIODevice::NewOnly))
                throw OperationError(QStringLiteral("Cannot extract: %1").arg(name));
            char buffer[65536];
            zip_int64_t got = 0;
            while ((got = zip_fread(member.get(), buffer, sizeof buffer)) > 0)
                out.write(buffer, got);
            if (got < 0)
                throw OperationError(QStringLiteral("Cannot extract: %1").arg(name));
        }
        progress(int(index) + 1, int(count), name);
    }
}

}  // namespace cvn
