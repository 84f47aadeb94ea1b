// The operation set shared by every storage provider: one root (a local
// folder, the built-in cloud account, a named connection) answering
// provider paths ("/"-separated, relative to the root, empty for the root).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

namespace cvn {

// One row of a listing or a search.
struct ProviderItem {
    QString name;
    QString path;
    bool is_dir = false;
    qint64 size = 0;
    QString created = QStringLiteral("-");
    QString modified = QStringLiteral("-");
    QString location;  // search rows only: the hit's parent folder
    bool is_bucket = false;
    QString remote_id;
    QString mime;

    friend bool operator==(const ProviderItem&, const ProviderItem&) = default;
};

// One object below a cloud folder, as `list_tree` returns it.
struct TreeEntry {
    QString key;
    QString relative;
    bool is_dir = false;
    qint64 size = 0;
    QString modified;

    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

enum class ProviderOperation {
    list,
    search,
    iter_search,
    exists,
    list_tree,
    get_modified,
    download,
    download_file,
    upload_file,
    create_folder,
    delete_item,
    trash,
    restore_from_trash,
    permanently_delete,
    copy_item,
    move,
    set_modified,
};

// Bytes moved since the previous call.
using ProgressCallback = std::function<void(qint64 bytes)>;
// One search hit; returning false stops the search.
using HitCallback = std::function<bool(const ProviderItem& hit)>;

// Each provider offers a subset of the operations. Two cases stay apart:
// an operation that is not offered (callers ask `offers()` before they call;
// calling it anyway throws NotOfferedError), and one that is offered but
// refused (a read-only connection fails with its read-only message).
// Failures are UserError subclasses whose text is for the user. A provider is
// used by one thread at a time unless its own header says otherwise.
class StorageProvider {
public:
    StorageProvider() = default;
    StorageProvider(const StorageProvider&) = delete;
    StorageProvider& operator=(const StorageProvider&) = delete;
    virtual ~StorageProvider() = default;

    virtual bool offers(ProviderOperation operation) const = 0;

    // Builds the client when absent / drops it (the next use builds it again).
    virtual void init() {}
    virtual void close() {}

    // Folders first, then by name ignoring letter case.
    virtual QList<ProviderItem> list(const QString& folder = {});
    // Sorted hits, each with `location`.
    virtual QList<ProviderItem> search(const QString& query);
    // Hits one by one, in the order found.
    virtual void iter_search(const QString& query, const HitCallback& on_hit);
    virtual bool exists(const QString& path);
    virtual QList<TreeEntry> list_tree(const QString& folder = {});
    virtual QString get_modified(const QString& path);
    virtual QByteArray download(const QString& path);
    virtual bool download_file(const QString& path, const QString& local_file,
                               const ProgressCallback& progress = {});
    // download_file, then the time get_modified gives; a provider whose
    // download answer carries that time saves the second request.
    virtual QString download_file_and_time(const QString& path, const QString& local_file);
    virtual bool upload_file(const QString& local_file, const QString& path, const QString& modified = {},
                             const QString& created = {}, bool overwrite = true);
    // True when created (or, with overwrite, already a folder); false when
    // something exists and overwrite is off.
    virtual bool create_folder(const QString& path, const QString& modified = {}, const QString& created = {},
                               bool overwrite = false);
    // True, or false when nothing is there.
    virtual bool delete_item(const QString& path);
    virtual bool trash(const QString& path);
    virtual bool restore_from_trash(const QString& path);
    virtual void permanently_delete(const QString& path);
    // True, or false when the source is missing.
    virtual bool copy_item(const QString& source, const QString& destination, bool overwrite = true);
    // The default of `overwrite` differs by provider, so callers always pass it.
    virtual bool move(const QString& source, const QString& destination, bool overwrite);
    virtual bool set_modified(const QString& path, const QString& time_text);
};

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::ProviderItem)
Q_DECLARE_METATYPE(cvn::TreeEntry)
