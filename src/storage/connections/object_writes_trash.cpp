// A connection's Trash: entries of copies with their records inside the
// bucket, the way back from them, and the only deletion that removes every
// version, confined to a Trash root.
#include "storage/connections/object_writes.h"

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_http.h"
#include "storage/connections/private/object_calls.h"
#include "storage/connections/private/object_paths.h"
#include "storage/connections/trash_record.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace cvn {
namespace {

// Sits directly in the entry folder, next to "files/", and its suffix is also how a purge
// recognises the object to delete last.
constexpr char RECORD_NAME[] = "record.json";
constexpr char CHANGED_DURING_PURGE[] =
    "A Trash file changed while it was being deleted. Its entry and remaining files were retained.";

QString trash_folder()
{
    return QString::fromLatin1(TRASH_FOLDER);
}

// Accepts the form QUuid::Id128 gives an entry: 32 hex digits without braces or hyphens. \A and \z
// match the whole segment, so not even a trailing newline passes.
bool is_entry_id(const QString& segment)
{
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-fA-F]{32}\\z"));
    return hex.match(segment).hasMatch();
}

}  // namespace

// With all buckets in view the first path segment is the bucket, so each bucket has its own root:
// "photos/a/b.txt" gives "photos/.wayfold-trash". A path without a slash is taken whole as the
// bucket, since left(-1) returns the full string.
QString ObjectWrites::trash_root(const QString& path) const
{
    if (!all_buckets())
        return trash_folder();
    const QString bare = bare_path(path);
    return bare.left(bare.indexOf(u'/')) + u'/' + trash_folder();
}

// The order is copy, record, delete: a failure in either of the first two steps leaves the
// originals where they were. Deleting "docs/a.txt" gives "<root>/<id>/files/a.txt" and
// "<root>/<id>/record.json".
void ObjectWrites::trash(const QString& path, const OperationContext& context)
{
    fixed_failures([&] {
        writable();
        const QString original = bare_path(path);
        // Compares whole segments at any depth, so a name that merely contains the folder's name
        // is still accepted.
        if (original.split(u'/').contains(trash_folder()))
            throw CloudWriteError(QStringLiteral("Items already in Trash cannot be deleted again."));
        // A fresh id for each deletion keeps two items of the same name in separate entries.
        const QString entry = trash_root(original) + u'/' + QUuid::createUuid().toString(QUuid::Id128);
        const QString stored = entry + QStringLiteral("/files/") + last_segment(original);
        const CollectedItem copied = copy_item(original, stored, context);
        const TrashRecord record{original, stored, trash_time_text(now())};
        const auto [bucket, key] = target(entry + u'/' + QString::fromLatin1(RECORD_NAME));
        put_new(bucket, key, std::make_shared<s3::BytesBody>(trash_record_json(record).toStdString()), context);
        // Works from the list the copy returned rather than from a new listing of the original
        // path.
        delete_copied_sources(copied.objects, context);
    });
}

// Brings back a whole entry, whichever path inside it was selected, by copying to the place its
// record names. The entry itself stays in Trash.
void ObjectWrites::restore_from_trash(const QString& path, const OperationContext& context)
{
    fixed_failures([&] {
        writable();
        client();
        const QStringList segments = bare_path(path).split(u'/');
        const qsizetype root = segments.indexOf(trash_folder());
        // The Trash folder alone names no entry; a segment must follow it.
        if (root < 0 || root + 1 >= segments.size())
            throw CloudWriteError(QStringLiteral("Select a Trash entry to restore."));
        if (!is_entry_id(segments.at(root + 1)))
            invalid_trash_record();
        // Keeps everything up to and including the id: for
        // "photos/.wayfold-trash/<id>/files/a.txt" root is 1, so the first three segments remain.
        const QString entry = segments.mid(0, root + 2).join(u'/');
        const auto [bucket, key] = target(entry + u'/' + QString::fromLatin1(RECORD_NAME));
        s3::GetObjectArgs args{bucket.toStdString(), key.toStdString()};
        // Limits how much is read into memory, however large the stored object is.
        args.range = s3::ByteRange{0, std::uint64_t(MAX_TRASH_RECORD_BYTES)};
        // Stays empty when the 416 below is swallowed, which leaves the verdict on an empty record
        // to the parser.
        std::string bytes;
        try {
            bytes = client().get_object(args, call_options(context)).body;
        } catch (const s3::ServiceError& error) {
            // An empty record has no first byte to send.
            if (error.http_status() != 416)
                throw;
        }
        const TrashRecord record = parse_trash_record(QByteArray::fromStdString(bytes), entry,
                                                      [this](const QString& original) { return trash_root(original); });
        copy_item(record.stored, record.original, context);
    });
}

// Collects every deletion before the first one is sent, so a failure or cancel while listing
// removes nothing. On R2 each entry carries the collected ETag as its condition; elsewhere each
// names one exact version.
std::vector<s3::DeleteObjectArgs> ObjectWrites::purge_list(const QString& path, const OperationContext& context)
{
    const auto [bucket, key] = target(path);
    std::vector<s3::DeleteObjectArgs> deletes;
    if (is_r2()) {
        for (const CollectedObject& object : collect(bucket, key, context))
            deletes.push_back({bucket.toStdString(), object.key.toStdString(), {}, object.etag.toStdString()});
        return deletes;
    }
    const std::string exact = key.toStdString();
    const std::string folder = exact + '/';
    s3::ListObjectVersionsArgs args;
    args.bucket = bucket.toStdString();
    // The prefix also matches siblings: "x/b" lists "x/bc" too, which is why the loop keeps only
    // the exact key and keys starting with "x/b/".
    args.prefix = exact;
    client().list_object_versions_pages(args, [&](const s3::ListObjectVersionsPage& page) {
        check_connected();
        context.throw_if_cancelled();
        for (const s3::ObjectVersion& version : page.versions) {
            if (version.key != exact && !version.key.starts_with(folder))
                continue;
            // A delete without a version id would, in a versioned bucket, only add a delete
            // marker, so the whole listing is given up instead.
            if (version.version_id.empty())
                throw CloudWriteError(
                    QStringLiteral("Cannot verify the Trash object version. Nothing was permanently deleted."));
            deletes.push_back({args.bucket, version.key, version.version_id, {}});
        }
    }, call_options(context));
    return deletes;
}

// Checks the path strictly, lists what it covers, then deletes object by object. Deletions already
// made stand if a later one fails; calling again lists what is left.
void ObjectWrites::permanently_delete(const QString& path, const OperationContext& context)
{
    fixed_failures([&] {
        writable();
        client();
        QString cleaned = path;
        // Only slashes are trimmed here, not blanks as in bare_path, so spaces stay part of the
        // name being checked.
        cleaned.replace(u'\\', u'/');
        while (cleaned.startsWith(u'/'))
            cleaned.remove(0, 1);
        while (cleaned.endsWith(u'/'))
            cleaned.chop(1);
        const QStringList segments = cleaned.split(u'/');
        const auto bad = [](const QString& segment) {
            return segment.trimmed().isEmpty() || segment == u"." || segment == u"..";
        };
        // Also refuses an empty path, which splits into one empty segment, and doubled slashes as
        // in "a//b".
        if (std::any_of(segments.begin(), segments.end(), bad))
            throw CloudWriteError(QStringLiteral("Choose a file or folder inside Cloud Trash."));
        // Only below the connection's own Trash root, never a user folder of that name.
        const QString root = trash_root(cleaned);
        // The added slash rules out the root itself and lookalikes such as ".wayfold-trash2/x".
        if (!cleaned.startsWith(root + u'/') || cleaned.size() <= root.size() + 1)
            throw CloudWriteError(QStringLiteral(
                "Permanent deletion is allowed only for items inside Cloud Trash, not the Trash root or bucket."));
        std::vector<s3::DeleteObjectArgs> deletes = purge_list(cleaned, context);
        if (deletes.empty())
            throw CloudWriteError(QStringLiteral("This Trash item no longer exists."));
        // A run that stops early leaves the entry's record, so the entry still reads as one.
        std::stable_partition(deletes.begin(), deletes.end(), [](const s3::DeleteObjectArgs& one) {
            // A trashed user file called record.json matches as well and moves to the end too, in
            // its listed order.
            return !one.key.ends_with(std::string("/") + RECORD_NAME);
        });
        const s3::CallOptions options = call_options(context);
        for (const s3::DeleteObjectArgs& one : deletes) {
            check_connected();
            try {
                client().delete_object(one, options);
            } catch (const s3::ServiceError& error) {
                // R2: the object is no longer the one collected.
                if (is_refused_condition(error))
                    throw CloudWriteError(QString::fromUtf8(CHANGED_DURING_PURGE));
                throw;
            }
        }
    });
}

}  // namespace cvn
