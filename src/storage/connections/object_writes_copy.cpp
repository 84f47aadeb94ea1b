// Copies and moves inside a connection: every object of an item is copied
// server-side only while it is the one collected, and a source is deleted only
// after its copy exists and while it is still the object copied.
#include "storage/connections/object_writes.h"

#include "cvn/cloud/bucket_objects.h"
#include "cvn/platform/task_group.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_transfers.h"
#include "storage/connections/private/object_calls.h"

namespace cvn {
namespace {

// The limit is declared apart from the S3 client's own; changing just one of them stops the build
// here.
static_assert(std::uint64_t(SINGLE_COPY_LIMIT) == s3::MAX_SINGLE_COPY_SIZE);

constexpr char DESTINATION_TAKEN[] = "Destination exists. Existing cloud files are not overwritten.";
constexpr char SOURCE_CHANGED[] = "Source changed during transfer. Remaining source files were retained.";

// Compares without the double quotes, so that "abc" with quotes from one answer equals a bare abc
// from another.
bool same_etag(const std::string& a, const QString& b)
{
    const auto bare = [](QString tag) { return tag.remove(u'"'); };
    return bare(QString::fromStdString(a)) == bare(b);
}

}  // namespace

// An item may be an object, a folder or both under one name, so the HEAD and the listing are both
// always asked and their finds joined. An empty result is no error here; objects() turns it into
// one.
std::vector<CollectedObject> ObjectWrites::collect(const QString& bucket, const QString& key,
                                                   const OperationContext& context)
{
    const s3::S3Client& s3_client = client();
    const s3::CallOptions options = call_options(context);
    std::vector<CollectedObject> found;
    try {
        const s3::ObjectInfo info = s3_client.head_object({bucket.toStdString(), key.toStdString()}, options);
        found.push_back({bucket, key, QString::fromStdString(info.etag)});
    } catch (const s3::ServiceError& error) {
        // Normal for a folder, which has no object at the bare key; the listing below may still
        // find its content.
        if (!error.is_not_found())
            throw;
    }
    s3::ListObjectsV2Args args;
    args.bucket = bucket.toStdString();
    // The slash keeps siblings out: "docs/" lists "docs/a.txt" but not "docs-old/a.txt". No
    // delimiter is set, so deeper levels come too.
    args.prefix = key.toStdString() + '/';
    s3_client.list_objects_v2_pages(args, [&](const s3::ListObjectsV2Page& page) {
        check_connected();
        context.throw_if_cancelled();
        for (const s3::ObjectSummary& object : page.objects)
            found.push_back({bucket, QString::fromStdString(object.key), QString::fromStdString(object.etag)});
    }, options);
    return found;
}

CollectedItem ObjectWrites::objects(const QString& path, const OperationContext& context)
{
    return fixed_failures([&] {
        client();
        const auto [bucket, key] = target(path);
        // An empty key names no object, only a bucket, and collecting it would look for names
        // under "/".
        if (key.isEmpty())
            throw CloudWriteError(QStringLiteral("Buckets cannot be changed or deleted here."));
        CollectedItem item{bucket, key, collect(bucket, key, context)};
        if (item.objects.empty())
            throw CloudWriteError(QStringLiteral("The source no longer exists."));
        return item;
    });
}

void ObjectWrites::copy_object(const CollectedObject& object, const QString& bucket, const QString& key,
                               const OperationContext& context)
{
    s3::CopyAnySizeArgs args;
    args.copy.source_bucket = object.bucket.toStdString();
    args.copy.source_key = object.key.toStdString();
    args.copy.bucket = bucket.toStdString();
    args.copy.key = key.toStdString();
    // Binds the copy to the collected version, so a source rewritten since then is refused instead
    // of copied.
    args.copy.if_source_match = object.etag.toStdString();
    // B2 has no destination test on a copy: the exists test before is the only guard.
    args.copy.if_none_match_any = !is_b2() && !is_r2();
    // R2 takes the destination test through its own field, so at most one of the two is set, and
    // none on B2.
    args.copy.cf_if_none_match_any = is_r2();
    args.single_copy_limit = std::uint64_t(upload_limits().single_copy_limit);
    args.cancelled = [&context] { return context.is_cancelled(); };
    try {
        s3::copy_object_any_size(client(), args);
    } catch (const s3::ServiceError& error) {
        if (!is_refused_condition(error))
            throw;
        // Either side may have refused: the source tells which.
        try {
            // An unchanged ETag means that the destination refused. A different ETag, or a source
            // that is gone, ends in the SOURCE_CHANGED below; any other failure of this HEAD is
            // passed on.
            const s3::ObjectInfo source =
                client().head_object({args.copy.source_bucket, args.copy.source_key}, call_options(context));
            if (same_etag(source.etag, object.etag))
                throw CloudWriteError(QString::fromUtf8(DESTINATION_TAKEN));
        } catch (const s3::ServiceError& head_error) {
            if (!head_error.is_not_found())
                throw;
        }
        throw CloudWriteError(QString::fromUtf8(SOURCE_CHANGED));
    }
}

// The returned item holds the ETags as they were before copying. move() hands them to
// delete_copied_sources, which can then tell a source that changed after its copy.
CollectedItem ObjectWrites::copy_item(const QString& source, const QString& destination,
                                      const OperationContext& context)
{
    return fixed_failures([&] {
        writable();
        CollectedItem item = objects(source, context);
        const auto [bucket, key] = target(destination);
        // Refuses the item itself and places inside it: "docs" may not go to "docs/old", but
        // "docs-old" is allowed because the test includes the slash.
        if (key.isEmpty() || (bucket == item.bucket && (key == item.key || key.startsWith(item.key + u'/'))))
            throw CloudWriteError(QStringLiteral("Choose a different destination outside the source folder."));
        // One look covers the whole item; on S3 and R2 each copy's own condition also refuses a
        // name taken later.
        if (item_exists(destination, context))
            throw CloudWriteError(QString::fromUtf8(DESTINATION_TAKEN));
        // Several copies at once, as the built-in cloud's folder copies run: the
        // first refusal starts no further copy, and those made so far stay.
        std::vector<platform::TaskGroup::Task> copies;
        copies.reserve(item.objects.size());
        for (const CollectedObject& object : item.objects) {
            // The object is captured by value, the rest by reference to locals of this function,
            // so the tasks must end before it returns.
            copies.push_back([&, object] {
                // Repeated in each task, so that copies still waiting notice a disconnect or
                // cancel before they send a request.
                check_connected();
                context.throw_if_cancelled();
                // Swaps the item's key for the destination's: with "docs" going to "archive/docs",
                // "docs/a/b.txt" loses its first 4 characters and becomes "archive/docs/a/b.txt".
                // The object at the key itself leaves an empty rest and gets the destination key.
                copy_object(object, bucket, key + object.key.mid(item.key.size()), context);
            });
        }
        // objects() has already called client(), so the client is built before several threads ask
        // for it.
        platform::TaskGroup::run_all(copies, cloud::COPY_THREADS);
        return item;
    });
}

// Goes one by one and stops at the first source that is missing or changed. Sources deleted before
// that stay deleted, their copies being complete; the later ones are kept.
void ObjectWrites::delete_copied_sources(const std::vector<CollectedObject>& objects, const OperationContext& context)
{
    fixed_failures([&] {
        const s3::S3Client& s3_client = client();
        const s3::CallOptions options = call_options(context);
        for (const CollectedObject& object : objects) {
            check_connected();
            const std::string bucket = object.bucket.toStdString();
            const std::string key = object.key.toStdString();
            s3::ObjectInfo current;
            try {
                current = s3_client.head_object({bucket, key}, options);
            } catch (const s3::ServiceError& error) {
                if (error.is_not_found())
                    throw CloudWriteError(QString::fromUtf8(SOURCE_CHANGED));
                throw;
            }
            if (!same_etag(current.etag, object.etag))
                throw CloudWriteError(QString::fromUtf8(SOURCE_CHANGED));
            // B2 is given no ETag condition for the delete; the version id from this HEAD names
            // what to remove instead.
            if (is_b2()) {
                delete_b2_version(bucket, key, current.version_id, context);
                continue;
            }
            try {
                // The ETag goes along as a condition, so a write landing between the HEAD and this
                // delete is refused and not lost.
                s3_client.delete_object({bucket, key, {}, object.etag.toStdString()}, options);
            } catch (const s3::ServiceError& error) {
                if (is_refused_condition(error))
                    throw CloudWriteError(QString::fromUtf8(SOURCE_CHANGED));
                throw;
            }
        }
    });
}

// With no other version of the key, the copied one is deleted outright. With older ones, a delete
// marker is placed and then checked for a write that slipped in under it.
void ObjectWrites::delete_b2_version(const std::string& bucket, const std::string& key, const std::string& version,
                                     const OperationContext& context)
{
    // Without a version id the delete would name no version and only place a marker over whatever
    // is current.
    if (version.empty())
        throw CloudWriteError(
            QStringLiteral("Cannot safely remove this B2 source version. The Trash copy and source are retained."));
    const s3::S3Client& s3_client = client();
    const s3::CallOptions options = call_options(context);
    bool older = false;
    s3::ListObjectVersionsArgs args;
    args.bucket = bucket;
    // A prefix also matches longer keys, such as "a.txt.bak" for "a.txt", hence the exact key test
    // in the loop.
    args.prefix = key;
    s3_client.list_object_versions_pages(args, [&](const s3::ListObjectVersionsPage& page) {
        check_connected();
        for (const s3::ObjectVersion& listed : page.versions) {
            if (listed.key != key || listed.version_id == version)
                continue;
            // Written after the test: a delete marker would hide it.
            if (listed.is_latest)
                throw CloudWriteError(QString::fromUtf8(SOURCE_CHANGED));
            older = true;
        }
    }, options);
    if (!older) {
        s3_client.delete_object({bucket, key, version, {}}, options);
        return;
    }
    // Deleting the copied version would make an older one current again: a
    // delete marker hides the key and keeps every version.
    const s3::DeleteObjectResult marker = s3_client.delete_object({bucket, key, {}, {}}, options);
    // A write may land after the listing and before the marker, so the versions are read a second
    // time.
    if (written_under_marker(bucket, key, version, marker.version_id, context)) {
        // Taking the marker away shows that write again.
        s3_client.delete_object({bucket, key, marker.version_id, {}}, options);
        throw CloudWriteError(QString::fromUtf8(SOURCE_CHANGED));
    }
}

// With marker M, new write W and copied version C, the listing M, W, C gives true at W, while M, C
// ends at C with false. Entries listed before M are newer than it and are passed over, as are
// other delete markers.
bool ObjectWrites::written_under_marker(const std::string& bucket, const std::string& key,
                                        const std::string& copied, const std::string& marker,
                                        const OperationContext& context)
{
    // A key's versions come newest first: anything listed between the marker
    // and the copied version landed after the test above, and the marker hides it.
    bool between = marker.empty();
    bool written = false;
    // Once set, the remaining entries and pages are skipped, so versions older than the copied one
    // cannot count as new writes.
    bool done = false;
    s3::ListObjectVersionsArgs args;
    args.bucket = bucket;
    args.prefix = key;
    client().list_object_versions_pages(args, [&](const s3::ListObjectVersionsPage& page) {
        check_connected();
        for (const s3::ObjectVersion& listed : page.versions) {
            if (done || listed.key != key)
                continue;
            if (!between) {
                between = listed.version_id == marker;
            } else if (listed.version_id == copied) {
                done = true;
            } else if (!listed.is_delete_marker) {
                written = done = true;
            }
        }
    }, call_options(context));
    return written;
}

// A failed copy throws before anything is deleted. A failure while deleting leaves the full copy
// in place beside the sources that remain, and objects added to the source after collecting are
// not touched.
void ObjectWrites::move(const QString& source, const QString& destination, const OperationContext& context)
{
    const CollectedItem copied = copy_item(source, destination, context);
    delete_copied_sources(copied.objects, context);
}

}  // namespace cvn
