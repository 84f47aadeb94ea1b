// Building blocks the transfer tests and the transfer bench share: items, a
// worker over the built-in cloud on a test server, and the file facts they check.
#pragma once

#include "transfer_worker.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace cvn::test {

class CloudAccountServer;

TransferItem transfer_item(const QString& name, bool is_dir = false, const QString& source_path = {});

// A worker whose cloud side is the built-in account on `server`.
std::unique_ptr<TransferWorker> cloud_transfer(const CloudAccountServer& server, TransferSide from, TransferSide to,
                                               QList<TransferItem> items, const QString& source,
                                               const QString& target,
                                               TransferOperation operation = TransferOperation::copy,
                                               const QString& local_root = QStringLiteral("/"));

// The SHA-256 of the file's content in hex; empty when it cannot be read.
QByteArray file_sha256_hex(const QString& path);
// The file's modification time in whole seconds; -1 when it is missing.
qint64 file_mtime(const QString& path);
bool set_file_mtime(const QString& path, qint64 seconds);

}  // namespace cvn::test
