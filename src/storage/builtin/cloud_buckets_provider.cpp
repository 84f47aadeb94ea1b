/*
 * Presents all buckets of one account as a single drive whose top level is the list of buckets. An
 * operation splits its path, runs on a CloudProvider made for that bucket, and puts the bucket's
 * name back in front of the paths that come out. The account's client is built on demand and
 * shared under client_mutex_. Copies and moves between two buckets are planned and carried out
 * here, since one bucket's provider covers only its own keys.
 */
#include "storage/builtin/cloud_buckets_provider.h"

#include "cvn/case_folding.h"
#include "cvn/cloud/bucket_objects.h"
#include "cvn/errors.h"
#include "cvn/s3/s3_client.h"
#include "storage/builtin/private/cancelled_as_provider.h"
#include "storage/listing_sink.h"
#include "storage/name_matcher.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace cvn {
namespace {

const QString CHOOSE_BUCKET = QStringLiteral("Choose a cloud bucket first");

void sort_folders_first_by_folded_name(QList<ProviderItem>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ProviderItem& a, const ProviderItem& b) {
        // Differing kinds are settled here, so names are compared only between two folders or two
        // files.
        if (a.is_dir != b.is_dir)
            return a.is_dir;
        return folded_less(a.name, b.name);
    });
}

// Passes a bucket's rows and times on with paths of the whole drive.
class BucketSink final : public ListingSink {
public:
    BucketSink(const QString& bucket, ListingSink& outer) : prefix_(bucket + u'/'), outer_(outer) {}

    void rows_found(const QList<ProviderItem>& rows) override
    {
        // The rows arrive const, so the prefix goes onto a copy. In bucket "photos", "a/b.txt"
        // becomes "photos/a/b.txt".
        QList<ProviderItem> prefixed = rows;
        for (ProviderItem& row : prefixed)
            row.path.prepend(prefix_);
        outer_.rows_found(prefixed);
    }

    void times_found(const QList<RowTimes>& times) override
    {
        QList<RowTimes> prefixed = times;
        for (RowTimes& row : prefixed)
            row.path.prepend(prefix_);
        outer_.times_found(prefixed);
    }

private:
    const QString prefix_;
    // Only a reference: the outer sink has to outlive this one.
    ListingSink& outer_;
};

}  // namespace

CloudBucketsProvider::CloudBucketsProvider(cloud::AccountSettings settings, cloud::TransferLimits limits,
                                           std::shared_ptr<HeadAnswerCache> head_answers)
    : settings_(std::move(settings))
    , limits_(limits)
    , head_answers_(std::move(head_answers))
{
}

void CloudBucketsProvider::do_init()
{
    // Builds the client now, so an error in doing so comes up at init and not in the first
    // operation.
    client();
}

std::optional<ObjectPlace> CloudBucketsProvider::do_object_place(const QString& path) const
{
    try {
        const Address address = split(path);
        // Worked out from the settings and the path alone, without a client or a request.
        return ObjectPlace{normalised_endpoint(settings_.endpoint), address.bucket, address.key};
    } catch (const UserError&) {
        // A path that split refuses has no place; the caller gets nothing instead of an error.
        return std::nullopt;
    }
}

void CloudBucketsProvider::do_close()
{
    std::shared_ptr<const s3::S3Client> dropped;
    {
        std::lock_guard lock(client_mutex_);
        // An operation holding its own shared_ptr keeps the old client alive, and a later client()
        // call builds a new one.
        dropped.swap(s3_client_);
    }
    // The last reference, if this was it, goes outside the lock.
}

std::shared_ptr<const s3::S3Client> CloudBucketsProvider::client()
{
    // Held while the client is built, so that two threads arriving together do not each make one.
    std::lock_guard lock(client_mutex_);
    if (!s3_client_)
        s3_client_ = cloud::make_account_client(settings_);
    return s3_client_;
}

CloudProvider CloudBucketsProvider::bucket_provider(const QString& bucket)
{
    return CloudProvider(bucket, client(), limits_, head_answers_);
}

QStringList CloudBucketsProvider::bucket_names(const s3::S3Client& client, const OperationContext& context) const
{
    QStringList names;
    for (const s3::BucketInfo& bucket : client.list_buckets(CloudProvider::request_options(context)).buckets)
        names.append(QString::fromStdString(bucket.name));
    // The stable sort leaves names that differ only in case in the order the service listed them.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toCaseFolded() < b.toCaseFolded(); });
    return names;
}

QList<ProviderItem> CloudBucketsProvider::do_list(const QString& path, const OperationContext& context)
{
    const Address address = split(path);
    // An empty bucket name means the top level, where the rows are the buckets themselves and the
    // listing sink is not used.
    if (address.bucket.isEmpty()) {
        QList<ProviderItem> rows;
        for (const QString& name : bucket_names(*client(), context)) {
            ProviderItem row;
            row.name = name;
            row.path = name;
            row.is_dir = true;
            row.is_bucket = true;
            rows.append(std::move(row));
        }
        return rows;
    }
    // Declared out here because bucket_context keeps a pointer to it, which must stay valid until
    // list returns. It stays empty when the caller gave no sink.
    std::optional<BucketSink> sink;
    OperationContext bucket_context = context;
    if (context.listing_sink)
        bucket_context.listing_sink = &sink.emplace(address.bucket, *context.listing_sink);
    QList<ProviderItem> rows = bucket_provider(address.bucket).list(address.key, bucket_context);
    // BucketSink changes only what passes through it, so the returned rows need their prefix here
    // as well.
    for (ProviderItem& row : rows)
        row.path = address.bucket + u'/' + row.path;
    return rows;
}

QList<ProviderItem> CloudBucketsProvider::do_search(const QString& query, const OperationContext& context)
{
    // Bucket names match as plain text; wildcards are for object names.
    const NameMatcher bucket_matcher(query, NameMatcher::Patterns::literal);
    // An empty query ends here, before any request.
    if (bucket_matcher.empty())
        return {};
    // One client serves the whole search, even if do_close drops the shared one meanwhile.
    const std::shared_ptr<const s3::S3Client> s3 = client();
    QList<ProviderItem> rows;
    for (const QString& bucket : bucket_names(*s3, context)) {
        context.throw_if_cancelled();
        if (bucket_matcher.matches(bucket)) {
            ProviderItem row;
            row.name = bucket;
            row.path = bucket;
            row.location = QStringLiteral("/");
            row.is_dir = true;
            rows.append(std::move(row));
        }
        for (ProviderItem& hit : CloudProvider(bucket, s3, limits_).search(query, context)) {
            hit.path = bucket + u'/' + hit.path;
            // Locations start with "/" across the drive: in bucket "photos", "/" becomes "/photos"
            // and "docs/old" becomes "/photos/docs/old".
            hit.location = hit.location == u"/" ? u'/' + bucket : u'/' + bucket + u'/' + hit.location;
            rows.append(std::move(hit));
        }
    }
    // Hits were gathered bucket by bucket; this merges them into one order, with equal names left
    // in the order found.
    sort_folders_first_by_folded_name(rows);
    return rows;
}

bool CloudBucketsProvider::do_exists(const QString& path, const OperationContext& context)
{
    const Address address = split(path);
    if (address.bucket.isEmpty())
        return true;
    const std::shared_ptr<const s3::S3Client> s3 = client();
    // Asking the bucket list first makes an unknown bucket a plain false, at the cost of one
    // listing per call. The name must match exactly, case included.
    if (!bucket_names(*s3, context).contains(address.bucket))
        return false;
    return address.key.isEmpty() || CloudProvider(address.bucket, s3, limits_).exists(address.key, context);
}

QList<TreeEntry> CloudBucketsProvider::do_list_tree(const QString& path, const OperationContext& context)
{
    const Address address = split(path);
    // Only the bucket is required: an empty key is passed on, unlike in operations that go through
    // object_address.
    if (address.bucket.isEmpty())
        throw ValueError(CHOOSE_BUCKET);
    QList<TreeEntry> entries = bucket_provider(address.bucket).list_tree(address.key, context);
    for (TreeEntry& entry : entries)
        entry.key = address.bucket + u'/' + entry.key;
    return entries;
}

bool CloudBucketsProvider::do_copy_item(const QString& source, const QString& destination, bool overwrite,
                                        const OperationContext& context)
{
    return copy_or_move(source, destination, overwrite, context, false);
}

bool CloudBucketsProvider::do_move(const QString& source, const QString& destination, bool overwrite,
                                   const OperationContext& context)
{
    return copy_or_move(source, destination, overwrite, context, true);
}

bool CloudBucketsProvider::copy_or_move(const QString& source, const QString& destination, bool overwrite,
                                        const OperationContext& context, bool then_delete)
{
    // Both addresses are checked before any request, so neither end can be the top level or a
    // whole bucket.
    const Address from = object_address(source);
    const Address to = object_address(destination);
    if (from.bucket != to.bucket)
        return copy_across(from, to, overwrite, context, then_delete);
    CloudProvider bucket = bucket_provider(from.bucket);
    return then_delete ? bucket.move(from.key, to.key, overwrite, context)
                       : bucket.copy_item(from.key, to.key, overwrite, context);
}

bool CloudBucketsProvider::copy_across(const Address& source, const Address& destination, bool overwrite,
                                       const OperationContext& context, bool then_delete)
{
    const QString destination_path = destination.bucket + u'/' + destination.key;
    const s3::CallOptions options = CloudProvider::request_options(context);
    return cancelled_as_provider([&] {
        // Checked before anything is planned or copied, so a refusal leaves both buckets as they
        // were.
        if (!overwrite && exists(destination_path, context))
            throw AlreadyExistsError(QStringLiteral("Destination already exists: %1").arg(destination_path));
        const std::shared_ptr<const s3::S3Client> s3 = client();
        const std::string source_bucket = source.bucket.toStdString();
        const std::vector<cloud::KeyCopy> copies = cloud::plan_key_copies(
            *s3, source_bucket, source.key.toStdString(), destination.key.toStdString(), options);
        // Nothing to copy under the source key is reported as false, not as an error.
        if (copies.empty())
            return false;
        // Sources go only once every copy is complete; a cancel before leaves
        // them all, and whatever copies were made, in place.
        cloud::copy_planned(*s3, source_bucket, destination.bucket.toStdString(), copies, limits_, options);
        if (then_delete) {
            // The last chance to cancel with every source still in place.
            context.throw_if_cancelled();
            // Deletes the keys of the plan, not of a new listing, so an object added under the
            // source since then is not lost uncopied.
            cloud::delete_keys(*s3, source_bucket, cloud::source_keys(copies), options);
        }
        return true;
    });
}

}  // namespace cvn
