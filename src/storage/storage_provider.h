// The operation set shared by every storage provider: one root (a local
// folder, the built-in cloud account, a named connection) answering
// provider paths ("/"-separated, relative to the root, empty for the root).
#pragma once

#include "storage/object_place.h"
#include "storage/operation_context.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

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
    // Local rows only: the name's bytes are not text, so `name` shows them
    // with replacement characters and `path` names another file or none.
    bool name_not_text = false;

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

// One stored file as a download can be bound to it.
struct FileVersion {
    qint64 size = 0;
    // The service's tag of exactly this content (an ETag); empty when it keeps none.
    QString tag;
};

// What a download_file is held to.
struct DownloadTerms {
    // The download fails unless the file is still this version (its tag);
    // empty: whatever is there.
    QString expected_tag;
    // The download reads exactly this version of the object (its version id);
    // empty: the current one.
    QString expected_version;
    // The size that version has, -1 when unknown: a small file then comes in one request.
    qint64 expected_size = -1;
    // The new file is readable and writable by its owner alone.
    bool owner_only = false;
};

enum class ProviderOperation {
    list,
    search,
    iter_search,
    exists,
    list_tree,
    get_modified,
    file_version,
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

// One search hit; returning false stops the search.
using HitCallback = std::function<bool(const ProviderItem& hit)>;

// Each provider offers a subset of the operations. Two cases stay apart:
// an operation that is not offered (callers ask `offers()` before they call;
// calling it anyway throws NotOfferedError), and one that is offered but
// refused (a read-only connection fails with its read-only message).
// Failures are UserError subclasses whose text is for the user; a call
// stopped through its context throws OperationCancelled. A provider is used
// by one thread at a time unless its own header says otherwise.
//
// Every operation is a public entry point that refuses what the provider does
// not offer and a context cancelled before the call, then runs its protected
// `do_` hook. A provider overrides the hooks of what it offers.
class StorageProvider {
public:
    StorageProvider() = default;
    StorageProvider(const StorageProvider&) = delete;
    StorageProvider& operator=(const StorageProvider&) = delete;
    virtual ~StorageProvider() = default;

    virtual bool offers(ProviderOperation operation) const = 0;

    // Builds the client when absent / drops it (the next use builds it again).
    void init();
    void close();

    // Where the path's objects are in an object store; none for a provider
    // that keeps no objects (the local disk). Sends nothing.
    std::optional<ObjectPlace> object_place(const QString& path) const { return do_object_place(path); }

    // Folders first, then by name ignoring letter case.
    QList<ProviderItem> list(const QString& folder = {}, const OperationContext& context = {});
    // Sorted hits, each with `location`.
    QList<ProviderItem> search(const QString& query, const OperationContext& context = {});
    // Hits one by one, in the order found.
    void iter_search(const QString& query, const HitCallback& on_hit, const OperationContext& context = {});
    bool exists(const QString& path, const OperationContext& context = {});
    QList<TreeEntry> list_tree(const QString& folder = {}, const OperationContext& context = {});
    QString get_modified(const QString& path, const OperationContext& context = {});
    // The file's size and tag, asked without its bytes.
    FileVersion file_version(const QString& path, const OperationContext& context = {});
    QByteArray download(const QString& path, const OperationContext& context = {});
    // Reports the bytes received to the context; a cancel or a failure leaves
    // nothing new under `local_file` and an older file there as it was.
    bool download_file(const QString& path, const QString& local_file, const OperationContext& context = {},
                       const DownloadTerms& terms = {});
    // download_file, then the time get_modified gives; a provider whose
    // download answer carries that time saves the second request.
    QString download_file_and_time(const QString& path, const QString& local_file,
                                   const OperationContext& context = {}, const DownloadTerms& terms = {});
    // Reports the bytes sent to the context; a cancel leaves nothing new at `path`.
    bool upload_file(const QString& local_file, const QString& path, const QString& modified = {},
                     const QString& created = {}, bool overwrite = true, const OperationContext& context = {});
    // True when created (or, with overwrite, already a folder); false when
    // something exists and overwrite is off.
    bool create_folder(const QString& path, const QString& modified = {}, const QString& created = {},
                       bool overwrite = false, const OperationContext& context = {});
    // True, or false when nothing is there.
    bool delete_item(const QString& path, const OperationContext& context = {});
    bool trash(const QString& path, const OperationContext& context = {});
    bool restore_from_trash(const QString& path, const OperationContext& context = {});
    void permanently_delete(const QString& path, const OperationContext& context = {});
    // True, or false when the source is missing.
    bool copy_item(const QString& source, const QString& destination, bool overwrite = true,
                   const OperationContext& context = {});
    // True, or false when the source is missing. Never replaces what is at
    // the destination unless `overwrite` says so.
    bool move(const QString& source, const QString& destination, bool overwrite = false,
              const OperationContext& context = {});
    bool set_modified(const QString& path, const QString& time_text, const OperationContext& context = {});

protected:
    virtual void do_init() {}
    virtual void do_close() {}
    virtual std::optional<ObjectPlace> do_object_place(const QString&) const { return std::nullopt; }

    // The operations as the entry points above describe them; each runs only
    // when offers() names it and the context was not cancelled yet. The
    // defaults throw NotOfferedError.
    virtual QList<ProviderItem> do_list(const QString& folder, const OperationContext& context);
    virtual QList<ProviderItem> do_search(const QString& query, const OperationContext& context);
    virtual void do_iter_search(const QString& query, const HitCallback& on_hit, const OperationContext& context);
    virtual bool do_exists(const QString& path, const OperationContext& context);
    virtual QList<TreeEntry> do_list_tree(const QString& folder, const OperationContext& context);
    virtual QString do_get_modified(const QString& path, const OperationContext& context);
    virtual FileVersion do_file_version(const QString& path, const OperationContext& context);
    virtual QByteArray do_download(const QString& path, const OperationContext& context);
    virtual bool do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                                  const DownloadTerms& terms);
    // The default: do_download_file, then do_get_modified.
    virtual QString do_download_file_and_time(const QString& path, const QString& local_file,
                                              const OperationContext& context, const DownloadTerms& terms);
    virtual bool do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                                const QString& created, bool overwrite, const OperationContext& context);
    virtual bool do_create_folder(const QString& path, const QString& modified, const QString& created,
                                  bool overwrite, const OperationContext& context);
    virtual bool do_delete_item(const QString& path, const OperationContext& context);
    virtual bool do_trash(const QString& path, const OperationContext& context);
    virtual bool do_restore_from_trash(const QString& path, const OperationContext& context);
    virtual void do_permanently_delete(const QString& path, const OperationContext& context);
    virtual bool do_copy_item(const QString& source, const QString& destination, bool overwrite,
                              const OperationContext& context);
    virtual bool do_move(const QString& source, const QString& destination, bool overwrite,
                         const OperationContext& context);
    virtual bool do_set_modified(const QString& path, const QString& time_text, const OperationContext& context);

private:
    // Throws NotOfferedError when the operation is not offered, then
    // OperationCancelled when the context is cancelled.
    void begin(ProviderOperation operation, const OperationContext& context) const;
    // Every entry point's body: begin(), then `hook` with `args`.
    template <typename Result, typename... Params, typename... Args>
    Result checked(ProviderOperation operation, const OperationContext& context,
                   Result (StorageProvider::*hook)(Params...), Args&&... args);
};

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::ProviderItem)
Q_DECLARE_METATYPE(cvn::TreeEntry)
