// The members that one selected item gives, local or cloud. No walk enters a
// link to a folder, and things that are neither files nor folders (a FIFO
// would hold the job for ever) are left out.
#pragma once

#include "storage/operation_context.h"
#include "storage/zip/zip_member.h"

#include <QList>
#include <QString>

#include <functional>

namespace cvn {

class StorageProvider;
struct ProviderItem;

// Makes the fetch of one cloud file: its provider path, member name and size.
using CloudFetch = std::function<std::function<QString()>(const QString& path, const QString& name, qint64 size)>;

// The last step of a provider path ("\\" counts as "/"): the name a source
// and an archive are known by.
QString provider_item_name(const QString& path);

// The pane command's members of the local item at `full_path`: a file by its
// name; a folder one member per file below it, "<folder>/<path below>",
// each folder's files before its subfolders; "<folder>/" when no file is
// anywhere below. Throws ValueError when nothing is at the path.
void add_local_members(const QString& full_path, QList<ZipMember>& members);

// Bundra's members of the local item at `full_path` under `name`: every
// entry of a folder in name order, an empty folder as "<name>/".
void add_local_tree_members(const QString& full_path, const QString& name, QList<ZipMember>& members);

// The pane command's members of a cloud item: one per file object below it,
// "<item>/<relative>"; a folder that holds only folder markers is
// "<item>/"; otherwise the item is one file, looked up in its folder.
void add_cloud_members(StorageProvider& provider, const QString& path, const CloudFetch& fetch,
                       QList<ZipMember>& members, const OperationContext& context);

// Bundra's members of a cloud item under `name`: a folder's rows one by
// one, an empty folder as "<name>/", a file fetched when it is written.
void add_cloud_tree_members(StorageProvider& provider, const QString& path, const QString& name,
                            const CloudFetch& fetch, QList<ZipMember>& members, const OperationContext& context);

}  // namespace cvn
