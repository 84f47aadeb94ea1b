/*
 * Makes items and workers for transfer tests and reads back the file facts they compare.
 * cloud_transfer() ties a worker to a test server through a provider factory, while the file
 * helpers work on plain local paths and report failure by their return value instead of throwing.
 */
#include "support/transfer_fixture.h"

#include "cloud_buckets_provider.h"
#include "support/cloud_account_server.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace cvn::test {

TransferItem transfer_item(const QString& name, bool is_dir, const QString& source_path)
{
    TransferItem entry;
    entry.name = name;
    entry.is_dir = is_dir;
    entry.source_path = source_path;
    return entry;
}

std::unique_ptr<TransferWorker> cloud_transfer(const CloudAccountServer& server, TransferSide from, TransferSide to,
                                               QList<TransferItem> items, const QString& source,
                                               const QString& target, TransferOperation operation,
                                               const QString& local_root)
{
    const cloud::AccountSettings settings = server.settings();
    // The factory captures the settings by value, so it does not depend on the lifetime of
    // `server` or of this function's locals. Each call makes a new provider.
    return std::make_unique<TransferWorker>(
        from, to, std::move(items), source, target, operation, local_root, local_root,
        [settings] { return std::make_unique<CloudBucketsProvider>(settings); });
}

QByteArray file_sha256_hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file to its end in pieces, so its size does not matter for memory.
    hash.addData(&file);
    return hash.result().toHex();
}

qint64 file_mtime(const QString& path)
{
    struct stat info {};
    // Fractions of a second are dropped, and any failed stat gives -1, not just a missing file.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mtim.tv_sec : -1;
}

bool set_file_mtime(const QString& path, qint64 seconds)
{
    // The first entry is the access time, the second the modification time.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

}  // namespace cvn::test
