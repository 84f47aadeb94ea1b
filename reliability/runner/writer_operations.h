// The writes the campaign's cases run through a provider, and the local
// files their uploads send.
#pragma once

#include "storage/operation_context.h"
#include "support/fixtures/writable_connection.h"

#include <QString>
#include <QTemporaryDir>

#include <string>

namespace cvn::reliability {

// Past the lowered single-put limit: a part of 5 MiB and one of the rest.
inline constexpr qint64 PARTED_FILE = test::SMALL_PARTS.single_put_limit + 1024;

enum class WriterOperation { small_upload, folder, parted_upload, move, trash };

// An upload sends `file` to `target`, a folder is made at `target`, a move
// takes `source` to `target`, a move to Trash takes `source`.
bool run_operation(StorageProvider& provider, WriterOperation operation, const QString& file, const QString& source,
                   const QString& target, const OperationContext& context = {});

// Writes the bytes to a new file of that name in the folder; throws when it cannot.
QString local_file(const QTemporaryDir& folder, const QString& name, const std::string& bytes);

}  // namespace cvn::reliability
