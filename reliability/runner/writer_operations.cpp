/*
 * Maps each kind of write to one provider call and prepares the local file that an upload sends.
 */
#include "writer_operations.h"

#include <QFile>

#include <stdexcept>

namespace cvn::reliability {

bool run_operation(StorageProvider& provider, WriterOperation operation, const QString& file, const QString& source,
                   const QString& target, const OperationContext& context)
{
    switch (operation) {
    case WriterOperation::small_upload:
    // Both uploads make the same call; only the size of the local file, such as PARTED_FILE, tells
    // them apart.
    case WriterOperation::parted_upload: return provider.upload_file(file, target, {}, {}, false, context);
    case WriterOperation::folder: return provider.create_folder(target, {}, {}, false, context);
    case WriterOperation::move: return provider.move(source, target, false, context);
    case WriterOperation::trash: return provider.delete_item(source, context);
    }
    // Reached only by a value outside the enum, which then counts as not succeeded.
    return false;
}

QString local_file(const QTemporaryDir& folder, const QString& name, const std::string& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    // A short write counts as a failure too, so no case uploads a truncated file unnoticed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write a local file for an upload");
    return path;
}

}  // namespace cvn::reliability
