// CloudProvider: the trash of the bucket, ".wayfold-trash/<stamp>/<former path>".
#include "storage/builtin/cloud_provider.h"

#include "cvn/cloud/cloud_paths.h"
#include "cvn/cloud/cloud_times.h"
#include "cvn/errors.h"
#include "storage/builtin/private/cancelled_as_provider.h"

#include <chrono>

namespace cvn {

bool CloudProvider::do_trash(const QString& path, const OperationContext& context)
{
    // The slashes inside the key are kept below the stamp, so the former path can be read back
    // from the trash path alone: "a/b.txt" goes to ".wayfold-trash/<stamp>/a/b.txt".
    const QString key = key_for(path);
    // An empty key stands for the top level, which would put the whole bucket in the trash.
    if (key.isEmpty())
        throw PermissionError(QStringLiteral("Folder not allowed to be deleted"));
    const QString stamp = cloud::trash_stamp(std::chrono::system_clock::now());
    return move(key, QStringList{QString::fromLatin1(CLOUD_TRASH_FOLDER), stamp, key}.join(u'/'), false, context);
}

bool CloudProvider::do_restore_from_trash(const QString& path, const OperationContext& context)
{
    const QStringList parts = cloud::cloud_path_parts(path, QStringLiteral("Path escapes cloud user root"));
    // The trash folder itself is refused too: a path needs at least a stamp after it.
    if (parts.size() < 2 || parts.first() != QString::fromLatin1(CLOUD_TRASH_FOLDER))
        throw ValueError(QStringLiteral("The selected item is not in Cloud Trash"));
    return cancelled_as_provider([&] {
        if (parts.size() > 2)
            return restore_entry(parts, context);

        // A stamp folder: each of its top-level entries goes back as a whole
        // item; the first that cannot, or a cancel, stops the rest.
        bool restored = false;
        for (const ProviderItem& entry : list(parts.join(u'/'), context)) {
            context.throw_if_cancelled();
            // The call stands left of || so that it still runs once an earlier entry has set
            // restored to true.
            restored = restore_entry(parts + QStringList{entry.name}, context) || restored;
        }
        return restored;
    });
}

bool CloudProvider::restore_entry(const QStringList& trash_path_parts, const OperationContext& context)
{
    // Drops the trash folder and the stamp: {trash, stamp, "a", "b.txt"} gives "a/b.txt".
    const QString destination = trash_path_parts.mid(2).join(u'/');
    // move_keys does not look at what lies at the destination, so the check has to come first.
    if (exists(destination, context))
        throw AlreadyExistsError(QStringLiteral("Cannot restore because an item already exists at: %1").arg(destination));
    return move_keys(trash_path_parts.join(u'/'), destination, context);
}

}  // namespace cvn
