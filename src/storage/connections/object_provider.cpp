/*
 * Serves listings, existence tests, file versions and downloads of an S3 connection, and hands
 * uploads, new folders, trash, copies and moves to ObjectWrites. A shown path goes through _key,
 * which puts the connection's prefix before it, and then target, which splits off the bucket when
 * the connection spans all buckets. client() tests the connection on each call and keeps one
 * client until do_close drops it. Listing answers and download progress test the connection again,
 * so a disconnect also ends work under way. Failures leave as exceptions.
 */
#include "storage/connections/object_provider.h"

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_transfers.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/local_write_failure.h"
#include "storage/connections/private/connection_rows.h"
#include "storage/connections/private/object_calls.h"
#include "storage/connections/safe_error.h"
#include "storage/object_download_args.h"

#include <QTimeZone>

#include <algorithm>

namespace cvn {
namespace {

const QString SIGN_IN_REQUIRED = QString::fromLatin1(STATUS_SIGN_IN_REQUIRED);

// Names that begin with a tested name and sort before its "/" ("a.txt!",
// "a.txt.bak") take room on the one page of an `exists` listing; past this
// many the test asks twice more rather than reading a long page.
constexpr int EXISTS_PAGE_KEYS = 16;

QString utf8_text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

ProviderItem folder_row(const QString& name, const QString& path)
{
    ProviderItem row;
    row.name = name;
    row.path = path;
    row.is_dir = true;
    return row;
}

}  // namespace

// Fractions are written with six digits or not at all: 45 ms past 12:00:00 UTC ends the text with
// "12:00:00.045000+00:00", and a whole second has no fraction.
QString object_time_text(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("-");
    const QDateTime utc = value.toUTC();
    QString text = utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (const int millis = utc.time().msec(); millis != 0)
        text += QStringLiteral(".%1").arg(millis * 1000, 6, 10, QLatin1Char('0'));
    return text + QStringLiteral("+00:00");
}

// The later members read metadata_ and not the parameter, which has been moved from, so metadata_
// must stay declared before them in the class. Only the exact text "true" turns all_buckets_ on.
ObjectProvider::ObjectProvider(ConnectionFields metadata, ConnectionSecrets credentials,
                               ObjectClientOptions client_options)
    : metadata_(std::move(metadata))
    , credentials_(std::move(credentials))
    , client_options_(std::move(client_options))
    , prefix_(relative_path(metadata_.value(QStringLiteral("prefix"))))
    , bucket_(metadata_.value(QStringLiteral("bucket")))
    , all_buckets_(metadata_.value(QStringLiteral("all_buckets")) == u"true")
{
}

ObjectProvider::~ObjectProvider() = default;

// The store is kept as a plain pointer and not owned, so it must outlive its use here. Until it is
// set, check_connected lets everything pass.
void ObjectProvider::set_store(ConnectionStore* store, const QString& ident)
{
    store_ = store;
    ident_ = ident;
}

// An entry that is gone from the store counts as disconnected, just like one marked so. Calling
// this again after a request keeps the answer of a connection closed meanwhile from being used.
void ObjectProvider::check_connected() const
{
    if (store_ == nullptr)
        return;
    const std::optional<ConnectionEntry> entry = store_->entry(ident_);
    if (!entry || entry->disconnected)
        throw ConnectionError(disconnected_message(), QString::fromLatin1(STATUS_DISCONNECTED));
}

QString ObjectProvider::_key(const QString& path) const
{
    const QString relative = relative_path(path);
    // Only a whole segment ".." is refused; a name such as "a..b" passes.
    if (relative.split(u'/').contains(QStringLiteral("..")))
        throw ConnectionError(QStringLiteral("Path must stay inside this connection."));
    QStringList parts;
    // Prefix "team" and path "docs/a.txt" give "team/docs/a.txt". An empty part is left out, so no
    // key begins or ends with a stray slash because of it.
    for (const QString& part : {prefix_, relative}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u'/');
}

// Works from the stored fields alone, without a request. A path that target refuses with a
// UserError has no place, which is an answer here and not a failure.
std::optional<ObjectPlace> ObjectProvider::do_object_place(const QString& path) const
{
    try {
        const auto [bucket, key] = target(path);
        return ObjectPlace{normalised_endpoint(metadata_.value(QStringLiteral("endpoint"))), bucket, key};
    } catch (const UserError&) {
        return std::nullopt;
    }
}

std::pair<QString, QString> ObjectProvider::target(const QString& path) const
{
    const QString key = _key(path);
    if (!all_buckets_)
        return {bucket_, key};
    // Across all buckets the first segment is the bucket: "photos/trips/a.jpg" gives "photos" and
    // "trips/a.jpg". "photos" alone gives an empty key, which the callers that need a file have to
    // refuse themselves.
    const qsizetype slash = key.indexOf(u'/');
    const QString bucket = slash < 0 ? key : key.left(slash);
    if (bucket.isEmpty())
        throw ConnectionError(QStringLiteral("Select a bucket before opening a file."));
    return {bucket, slash < 0 ? QString() : key.mid(slash + 1)};
}

bool ObjectProvider::offers_read(ProviderOperation operation) const
{
    return operation == ProviderOperation::list || operation == ProviderOperation::exists
        || operation == ProviderOperation::file_version || operation == ProviderOperation::download_file
        || operation == ProviderOperation::trash || operation == ProviderOperation::restore_from_trash
        || operation == ProviderOperation::copy_item
        || operation == ProviderOperation::move;
}

// Builds the client now, so that settings it cannot be made from fail at the start and not at the
// first listing.
void ObjectProvider::do_init()
{
    client();
}

// References handed out by client() end here; a later call to client() builds a new one.
void ObjectProvider::do_close()
{
    client_.reset();
}

// The connection is tested on each call, also when the client exists already. The reference stays
// valid until do_close, so callers take it anew for each operation instead of storing it.
const s3::S3Client& ObjectProvider::client()
{
    check_connected();
    if (!client_)
        client_ = fixed_failures(
            [&] { return s3::S3Client::create(object_client_settings(metadata_, credentials_, client_options_)); });
    return *client_;
}

QList<ProviderItem> ObjectProvider::do_list(const QString& folder, const OperationContext& context)
{
    return fixed_failures([&] {
        // Called for its checks: a disconnected connection is reported before anything is said
        // about the path.
        client();
        if (all_buckets_ && relative_path(folder).isEmpty())
            return list_buckets(context);
        return list_folder(folder, context);
    });
}

QList<ProviderItem> ObjectProvider::list_buckets(const OperationContext& context)
{
    s3::ListBucketsResult result;
    try {
        result = client().list_buckets(call_options(context));
    } catch (const s3::TransferCancelled&) {
        throw OperationCancelled();
    } catch (...) {
        SafeError safe = safe_error(std::current_exception());
        // A key may be refused the bucket list and still reach single buckets, so this refusal
        // gets a text of its own. The status is kept, and other failures keep their message too.
        if (safe.status == SIGN_IN_REQUIRED)
            safe.message = QStringLiteral("Bucket listing was denied. Use a B2 key allowing bucket-name listing and "
                                          "read access to the buckets you want to browse.");
        throw ConnectionError(safe.message, safe.status);
    }
    check_connected();
    QList<ProviderItem> rows;
    for (const s3::BucketInfo& bucket : result.buckets) {
        const QString name = utf8_text(bucket.name);
        if (listable_name(name))
            rows.append(folder_row(name, name));
    }
    return in_listing_order(std::move(rows));
}

// Key "docs" becomes prefix "docs/", which keeps "docs2/a.txt" out of the listing. The root of a
// bucket needs an empty prefix, since "/" would match only keys that begin with a slash. The
// delimiter rolls deeper keys up into one common prefix for each subfolder.
s3::ListObjectsV2Args ObjectProvider::folder_listing(const QString& folder) const
{
    const auto [bucket, key] = target(folder);
    s3::ListObjectsV2Args args;
    args.bucket = bucket.toStdString();
    args.prefix = key.isEmpty() ? std::string() : key.toStdString() + '/';
    args.delimiter = "/";
    return args;
}

QList<ProviderItem> ObjectProvider::list_folder(const QString& folder, const OperationContext& context)
{
    const QString shown_folder = relative_path(folder);
    const s3::ListObjectsV2Args args = folder_listing(folder);
    const std::string& prefix = args.prefix;
    QList<ProviderItem> rows;
    client().list_objects_v2_pages(args, [&](const s3::ListObjectsV2Page& page) {
        // Tested for each page, so a disconnect or a cancel ends a long listing between pages, and
        // the rows gathered so far are dropped with the exception.
        check_connected();
        context.throw_if_cancelled();
        for (const std::string& common : page.common_prefixes) {
            // With prefix "docs/", the common prefix "docs/new/" leaves "new/" and then "new". The
            // minimum keeps substr from throwing when the service returns a text shorter than the
            // prefix.
            QString name = utf8_text(common.substr(std::min(prefix.size(), common.size())));
            while (name.endsWith(u'/'))
                name.chop(1);
            if (listable_name(name))
                rows.append(folder_row(name, joined_path(shown_folder, name)));
        }
        for (const s3::ObjectSummary& object : page.objects) {
            // A marker object whose key is the prefix itself leaves an empty name here; it goes
            // through the same name test as the rest.
            const QString name = utf8_text(object.key.substr(std::min(prefix.size(), object.key.size())));
            if (!listable_name(name))
                continue;
            ProviderItem row;
            row.name = name;
            row.path = joined_path(shown_folder, name);
            row.size = qint64(object.size);
            row.modified = object_time_text(object.last_modified);
            rows.append(std::move(row));
        }
    }, call_options(context));
    return in_listing_order(std::move(rows));
}

bool ObjectProvider::do_exists(const QString& path, const OperationContext& context)
{
    const QString relative = relative_path(path);
    // The root of the connection counts as there without a request.
    if (relative.isEmpty())
        return true;
    // Called only for its refusal of "..". Further down just the parent goes through _key, so a
    // last segment of ".." would miss that test.
    _key(relative);
    const qsizetype slash = relative.lastIndexOf(u'/');
    const QString parent = slash < 0 ? QString() : relative.left(slash);
    const QString name = relative.mid(slash + 1);
    // At the top of an all-buckets connection names are buckets, not keys, so the bucket list
    // answers instead of an object listing.
    if (all_buckets_ && parent.isEmpty()) {
        const QList<ProviderItem> buckets = do_list(parent, context);
        return std::any_of(buckets.begin(), buckets.end(), [&](const ProviderItem& row) { return row.name == name; });
    }
    return fixed_failures([&] {
        client();
        // A name a listing never shows is never there, whatever its key holds.
        if (!listable_name(name))
            return false;
        s3::ListObjectsV2Args args = folder_listing(parent);
        // The prefix ends in the name without a slash, as in "docs/a", so that one listing can
        // find both the object "docs/a" and the folder "docs/a/".
        args.prefix += name.toStdString();
        return item_at(args, context);
    });
}

// A page of the key's own prefix that was not cut short is complete, so it
// answers in any listing order (s3rver's is not the keys' order): the key's
// object, or "<key>/" rolled up by the delimiter from its marker or its names.
// Cut short by names beside the key, a HEAD of the key and one name under
// "<key>/" answer. One small request nearly always, however large the folder,
// where a HEAD and a listing of "<key>/" would always cost two.
bool ObjectProvider::item_at(s3::ListObjectsV2Args args, const OperationContext& context)
{
    const s3::S3Client& s3_client = client();
    const s3::CallOptions options = call_options(context);
    const std::string key = args.prefix;
    const std::string folder = key + '/';
    args.max_keys = EXISTS_PAGE_KEYS;
    const s3::ListObjectsV2Page page = s3_client.list_objects_v2(args, options);
    check_connected();
    context.throw_if_cancelled();
    // Whole keys are compared because the prefix matches more than the item: a page for "docs/a"
    // may hold "docs/a.txt", which says nothing about "docs/a".
    const bool listed =
        std::any_of(page.objects.begin(), page.objects.end(), [&](const s3::ObjectSummary& o) { return o.key == key; })
        || std::find(page.common_prefixes.begin(), page.common_prefixes.end(), folder) != page.common_prefixes.end();
    // A find settles it even on a page cut short; a miss settles it only when the page is
    // complete.
    if (listed || !page.is_truncated)
        return listed;
    try {
        s3_client.head_object({args.bucket, key}, options);
        return true;
    } catch (const s3::ServiceError& error) {
        // Only "not found" leads on to the folder test. Another error, such as a refused request,
        // does not prove that the item is missing and must not be answered with false.
        if (!error.is_not_found())
            throw;
    }
    args.prefix = folder;
    // One name is enough to prove the folder. The delimiter is still set, so a key lying deeper,
    // such as "docs/a/b/c", comes back as the common prefix "docs/a/b/"; that is why both lists
    // are tested.
    args.max_keys = 1;
    const s3::ListObjectsV2Page under = s3_client.list_objects_v2(args, options);
    return !under.objects.empty() || !under.common_prefixes.empty();
}

FileVersion ObjectProvider::do_file_version(const QString& path, const OperationContext& context)
{
    return fixed_failures([&] {
        const s3::S3Client& s3_client = client();
        const auto [bucket, key] = target(path);
        // An empty key is a bucket or the connection's root, which has no size or ETag of an
        // object to compare.
        if (key.isEmpty())
            throw ConnectionError(QStringLiteral("Select a file inside a bucket to download."));
        const s3::ObjectInfo object =
            s3_client.head_object({bucket.toStdString(), key.toStdString(), {}, {}}, call_options(context));
        return FileVersion{qint64(object.size), QString::fromStdString(object.etag)};
    });
}

// The two unnamed texts and the unnamed flag have no effect here. True is the only value returned,
// as a failure leaves as an exception; the other bool methods that call ObjectWrites do the same.
bool ObjectProvider::do_upload_file(const QString& local_file, const QString& path, const QString&, const QString&,
                                    bool, const OperationContext& context)
{
    ObjectWrites::upload_file(local_file, path, context);
    return true;
}

bool ObjectProvider::do_create_folder(const QString& path, const QString&, const QString&, bool,
                                      const OperationContext& context)
{
    ObjectWrites::create_folder(path, context);
    return true;
}

// Goes to trash and not to permanently_delete, which is reached through do_permanently_delete
// alone.
bool ObjectProvider::do_delete_item(const QString& path, const OperationContext& context)
{
    ObjectWrites::trash(path, context);
    return true;
}

// A connection's delete and trash are one move into its own Trash.
bool ObjectProvider::do_trash(const QString& path, const OperationContext& context)
{
    return do_delete_item(path, context);
}

bool ObjectProvider::do_restore_from_trash(const QString& path, const OperationContext& context)
{
    ObjectWrites::restore_from_trash(path, context);
    return true;
}

void ObjectProvider::do_permanently_delete(const QString& path, const OperationContext& context)
{
    ObjectWrites::permanently_delete(path, context);
}

// The unnamed flag is not passed on, so its value changes nothing about the copy; do_move treats
// its own in the same way.
bool ObjectProvider::do_copy_item(const QString& source, const QString& destination, bool,
                                  const OperationContext& context)
{
    ObjectWrites::copy_item(source, destination, context);
    return true;
}

bool ObjectProvider::do_move(const QString& source, const QString& destination, bool,
                             const OperationContext& context)
{
    ObjectWrites::move(source, destination, context);
    return true;
}

bool ObjectProvider::all_buckets() const
{
    return all_buckets_;
}

// A clock from the options replaces the system's, which gives a caller a fixed time to work with;
// without one the time is in UTC.
QDateTime ObjectProvider::now() const
{
    return client_options_.clock ? client_options_.clock() : QDateTime::currentDateTimeUtc();
}

const ConnectionFields& ObjectProvider::metadata() const
{
    return metadata_;
}

bool ObjectProvider::item_exists(const QString& path, const OperationContext& context)
{
    return do_exists(path, context);
}

UploadLimits ObjectProvider::upload_limits() const
{
    return client_options_.upload_limits;
}

bool ObjectProvider::do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                                      const DownloadTerms& terms)
{
    fixed_failures([&] {
        const s3::S3Client& s3_client = client();
        const auto [bucket, key] = target(path);
        if (key.isEmpty())
            throw ConnectionError(QStringLiteral("Select a file inside a bucket to download."));
        s3::DownloadFileArgs args = object_download_args(bucket.toStdString(), key, local_file, terms);
        // Both callbacks run on this thread.
        qint64 done = 0;
        // Stays -1 until `sized` brings the whole size, so a report made before that carries no
        // real total.
        qint64 total = -1;
        // Each call brings the bytes since the one before, not a running count: calls with 5 and 7
        // report 5 and then 12. The connection test throws from here to stop a download whose
        // connection was closed meanwhile.
        args.transfer.progress = [&](std::uint64_t bytes) {
            check_connected();
            done += qint64(bytes);
            context.report(done, total);
        };
        args.transfer.sized = [&](std::uint64_t whole) { total = qint64(whole); };
        args.transfer.cancelled = [&] { return context.is_cancelled(); };
        // A failure on the local side says nothing against the connection, so it is reported with
        // the status "connected". An error number without a text of its own goes on unchanged to
        // fixed_failures.
        try {
            return s3::download_file(s3_client, args);
        } catch (const s3::LocalFileError& error) {
            // The local side's own failures (a full disk, a refused folder) have texts of their own.
            if (const auto message = local_write_failure_message(error.error_number()))
                throw ConnectionError(*message, QString::fromLatin1(STATUS_CONNECTED));
            throw;
        }
    });
    return true;
}

}  // namespace cvn
