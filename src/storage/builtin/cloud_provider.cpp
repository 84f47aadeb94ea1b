/*
 * Answers the read side of one bucket from S3 requests. A provider path becomes an object key
 * through key_for, and folder_prefix turns that key into the prefix a listing is asked for and by
 * which returned keys are cut to names. Listing and search collect rows in the order the service
 * gives them and hand RowHeads the index of each row, so answers find their row by position.
 * Sorting therefore comes last, after the final HeadObject answer. Tree listing, existence,
 * version and download need no such second pass and turn the service's answer straight into their
 * result.
 */
#include "storage/builtin/cloud_provider.h"

#include "cvn/case_folding.h"
#include "cvn/cloud/bucket_objects.h"
#include "cvn/cloud/cloud_paths.h"
#include "cvn/cloud/cloud_times.h"
#include "cvn/listing_order.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "storage/builtin/private/cancelled_as_provider.h"
#include "storage/builtin/row_heads.h"
#include "storage/listing_sink.h"
#include "storage/name_matcher.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace cvn {
namespace {

// Compared as a whole name or with "/" added, so a folder whose name merely starts the same way
// still shows.
const QString TRASH = QString::fromLatin1(CLOUD_TRASH_FOLDER);
const std::string FOLDER_DELIMITER(1, '/');

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The key prefix of a folder's contents; empty at the top level.
std::string folder_prefix(const QString& key)
{
    std::string prefix = key.toStdString();
    // The slash keeps siblings out: the contents of "a/b" are asked for as "a/b/", which "a/bc"
    // does not match. The top level stays empty because a lone "/" would match only keys that
    // begin with a slash.
    if (!prefix.empty())
        prefix.push_back('/');
    return prefix;
}

QString parent_location(const QString& relative)
{
    // "a/b/c" gives "a/b"; "c", which has no slash, gives "/".
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral("/") : relative.left(slash);
}

// What a row shows once its HeadObject answered: a folder's times are its
// marker's; a file keeps the listing's last-modified time unless its metadata
// holds a preserved one.
void take_times(ProviderItem& row, const s3::ObjectInfo& info)
{
    row.created = cloud::displayed_created(info);
    if (row.is_dir)
        row.modified = cloud::displayed_modified(info);
    else if (const QString preserved = cloud::preserved_modified(info); !preserved.isEmpty())
        row.modified = preserved;
}

// Applies the answers to `rows` and tells the sink what changed.
void apply_answers(std::vector<ProviderItem>& rows, std::vector<RowHeads::Answer>&& answers, ListingSink* sink)
{
    QList<RowTimes> times;
    times.reserve(qsizetype(answers.size()));
    for (const RowHeads::Answer& answer : answers) {
        // The index is the one given to RowHeads::ask, so rows may be appended while answers are
        // outstanding but not reordered or removed.
        ProviderItem& row = rows[answer.row];
        take_times(row, answer.info);
        times.append({row.path, row.created, row.modified});
    }
    if (sink && !times.isEmpty())
        sink->times_found(times);
}

// Folders first, then by `name_key`; equal keys keep their order.
QList<ProviderItem> sorted_rows(std::vector<ProviderItem> rows, const std::function<QString(const ProviderItem&)>& name_key)
{
    // The name key is computed once per row, and the sort moves only pairs of key and index, not
    // whole rows.
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order.emplace_back(name_key(rows[i]), i);
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return listed_before(rows[a.second].is_dir, a.first, rows[b.second].is_dir, b.first);
    });
    // Rows are moved out only after the sort, because the comparator still reads is_dir from them.
    QList<ProviderItem> sorted;
    sorted.reserve(qsizetype(rows.size()));
    for (const auto& entry : order)
        sorted.append(std::move(rows[entry.second]));
    return sorted;
}

}  // namespace

// Sends no request. The client must not be null, since the methods dereference it unchecked; the
// answer cache may be.
CloudProvider::CloudProvider(QString bucket_name, std::shared_ptr<const s3::S3Client> client,
                             cloud::TransferLimits limits, std::shared_ptr<HeadAnswerCache> head_answers)
    : bucket_name_(std::move(bucket_name))
    , s3_client_(std::move(client))
    , limits_(limits)
    , head_answers_(std::move(head_answers))
{
}

QString CloudProvider::key_for(const QString& path)
{
    return cloud::cloud_path_parts(path, QStringLiteral("Path escapes cloud user root")).join(u'/');
}

bool CloudProvider::offered(ProviderOperation operation)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an operation is added. Until it is listed, the return after the switch reports it as
    // not offered.
    switch (operation) {
    case ProviderOperation::list:
    case ProviderOperation::search:
    case ProviderOperation::exists:
    case ProviderOperation::list_tree:
    case ProviderOperation::get_modified:
    case ProviderOperation::file_version:
    case ProviderOperation::download:
    case ProviderOperation::download_file:
    case ProviderOperation::upload_file:
    case ProviderOperation::create_folder:
    case ProviderOperation::delete_item:
    case ProviderOperation::trash:
    case ProviderOperation::restore_from_trash:
    case ProviderOperation::copy_item:
    case ProviderOperation::move:
        return true;
    case ProviderOperation::iter_search:
    case ProviderOperation::permanently_delete:
    case ProviderOperation::set_modified:
        return false;
    }
    return false;
}

std::string CloudProvider::bucket() const
{
    return bucket_name_.toStdString();
}

s3::CallOptions CloudProvider::request_options(const OperationContext& context)
{
    // Passes on both forms of cancel that the context carries, its flag and its callback.
    s3::CallOptions options;
    options.cancelled = context.cancel_flag;
    options.stop_requested = context.cancelled;
    return options;
}

std::optional<s3::ObjectInfo> CloudProvider::head_or_nothing(const QString& key, const OperationContext& context) const
{
    return cloud::head_or_nothing(*s3_client_, bucket(), key.toStdString(), request_options(context));
}

// Each page's rows go to the sink as soon as the page is read, and their
// HeadObjects start while the next page is asked for; the answers come back
// between pages and, after the last one, while the HeadObjects finish.
QList<ProviderItem> CloudProvider::do_list(const QString& folder, const OperationContext& context)
{
    const QString key = key_for(folder);
    const std::string prefix = folder_prefix(key);
    ListingSink* const sink = context.listing_sink;

    std::vector<ProviderItem> rows;
    // The cache goes in as a raw pointer, null when there is none; head_answers_ keeps it alive
    // for the whole call.
    RowHeads heads(*s3_client_, bucket(), context, head_answers_.get());
    s3::ListObjectsV2Args args;
    args.bucket = bucket();
    args.prefix = prefix;
    // Makes the service fold everything below a direct subfolder into one common prefix, so a deep
    // tree costs one row and not one per object.
    args.delimiter = FOLDER_DELIMITER;
    s3_client_->list_objects_v2_pages(args, [&](const s3::ListObjectsV2Page& page) {
        // Marks where this page's rows begin. With 1000 rows held and 30 added, the sink is given
        // rows 1000 to 1029 only.
        const std::size_t first = rows.size();
        for (const std::string& common : page.common_prefixes) {
            // Cut before the conversion, because prefix.size() counts UTF-8 bytes and not QString
            // characters. Under the prefix "a/b/", the common prefix "a/b/c/" leaves "c/" and then
            // "c".
            QString name = text(common.substr(prefix.size()));
            if (name.endsWith(u'/'))
                name.chop(1);
            // A key such as "a//x" gives the common prefix "a//", whose name under "a/" is empty
            // and could not be shown. The trash name is hidden only at the top level; deeper down
            // it is an ordinary folder.
            if (name.isEmpty() || (prefix.empty() && name == TRASH))
                continue;
            ProviderItem row;
            row.name = name;
            row.path = text(common);
            row.is_dir = true;
            // Asked before push_back, so rows.size() is the index this row is about to take. The
            // common prefix with its "/" is also the key of the folder's marker.
            heads.ask(rows.size(), common);
            rows.push_back(std::move(row));
        }
        for (const s3::ObjectSummary& object : page.objects) {
            if (object.key == prefix)
                continue;
            const QString name = text(object.key.substr(prefix.size()));
            // With the delimiter honoured, deeper keys arrive as common prefixes; this keeps any
            // that come as objects from appearing as direct children.
            if (name.contains(u'/'))
                continue;
            ProviderItem row;
            row.name = name;
            row.path = text(object.key);
            row.size = qint64(object.size);
            row.modified = cloud::stored_time_text(object.last_modified);
            heads.ask(rows.size(), object);
            rows.push_back(std::move(row));
        }
        // Must precede apply_answers: times_found names rows by path, and the sink learns those
        // paths here. The rows go out with the listing's own times, which a later answer may
        // replace.
        if (sink && rows.size() > first)
            sink->rows_found(QList<ProviderItem>(rows.begin() + qsizetype(first), rows.end()));
        apply_answers(rows, heads.take(), sink);
    }, request_options(context));
    // Waits for the remaining answers while the indices still hold; the sort below moves the rows.
    heads.finish([&](std::vector<RowHeads::Answer>&& answers) { apply_answers(rows, std::move(answers), sink); });
    return sorted_rows(std::move(rows), [](const ProviderItem& row) { return listing_name_key(row.name); });
}

// The cancel is tested between the listing's pages and stops the HeadObjects
// of the matches in flight, so a search nobody waits for ends within a page.
QList<ProviderItem> CloudProvider::do_search(const QString& query, const OperationContext& context)
{
    const NameMatcher matcher(query);
    // An empty matcher returns no rows and sends no request.
    if (matcher.empty())
        return {};
    return cancelled_as_provider([&] { return search_rows(matcher, context); });
}

// Works in three passes: every key outside the trash becomes a file row or folder rows, the rows
// are filtered by name, and only the matches cost a HeadObject. Folders have to be derived from
// the keys because the listing is flat.
QList<ProviderItem> CloudProvider::search_rows(const NameMatcher& matcher, const OperationContext& context) const
{
    std::vector<ProviderItem> rows;
    QHash<QString, std::size_t> folder_rows;
    // Adds a folder once, however many objects lie below it, and the first call decides its time.
    // In key order the marker "a/" comes before "a/b", so the marker's time is kept; a folder
    // without a marker shows "-".
    auto add_folder = [&](const QString& path, const QString& modified) {
        if (folder_rows.contains(path))
            return;
        ProviderItem row;
        row.name = path.mid(path.lastIndexOf(u'/') + 1);
        row.path = path;
        row.location = parent_location(path);
        row.is_dir = true;
        row.modified = modified;
        folder_rows.insert(path, rows.size());
        rows.push_back(std::move(row));
    };
    const auto add_object = [&](const s3::ObjectSummary& object) {
        const QString key = text(object.key);
        const QString relative = cloud::trimmed_cloud_path(key);
        if (relative.isEmpty() || relative == TRASH || relative.startsWith(TRASH + u'/'))
            return;
        const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
        // Adds the ancestors only: "a/b/c.txt" yields "a" and "a/b". The full path is left to the
        // marker branch or the file row below.
        for (qsizetype depth = 1; depth < parts.size(); ++depth)
            add_folder(parts.first(depth).join(u'/'), QStringLiteral("-"));
        if (key.endsWith(u'/')) {
            add_folder(relative, cloud::stored_time_text(object.last_modified));
            return;
        }
        ProviderItem row;
        row.name = parts.isEmpty() ? relative : parts.last();
        row.path = relative;
        row.location = parent_location(relative);
        row.size = qint64(object.size);
        row.modified = cloud::stored_time_text(object.last_modified);
        rows.push_back(std::move(row));
    };

    s3::ListObjectsV2Args args;
    // Neither prefix nor delimiter is set, so keys of every depth come in one listing.
    args.bucket = bucket();
    // A listing that gives an object again has lost its place: under ever
    // new tokens it would go on for ever, holding every page it gave.
    std::unordered_set<std::string> listed;
    s3_client_->list_objects_v2_pages(args, [&](const s3::ListObjectsV2Page& page) {
        context.throw_if_cancelled();
        for (const s3::ObjectSummary& object : page.objects) {
            if (!listed.insert(object.key).second)
                throw s3::ServiceError("ListObjectsV2", 200, "MalformedResponse",
                                       "The listing gave the same object twice.", {});
            add_object(object);
        }
    }, request_options(context));

    std::vector<ProviderItem> matches;
    std::vector<std::string> match_keys;
    for (ProviderItem& row : rows) {
        // Only the last component is tested, so a matching folder does not bring in its contents.
        if (!matcher.matches(row.name))
            continue;
        // Built before the row is moved away. A folder needs the "/" back, since its times are
        // held by the marker and not by the bare path.
        match_keys.push_back((row.is_dir ? row.path + u'/' : row.path).toStdString());
        matches.push_back(std::move(row));
    }
    RowHeads heads(*s3_client_, bucket(), context);
    for (std::size_t i = 0; i < match_keys.size(); ++i)
        heads.ask(i, std::move(match_keys[i]));
    // Here answer.row indexes `matches`, not `rows`. Only the created time is taken; the modified
    // time stays the listing's.
    heads.finish([&](std::vector<RowHeads::Answer>&& answers) {
        for (const RowHeads::Answer& answer : answers)
            matches[answer.row].created = cloud::displayed_created(answer.info);
    });
    // Without this test, a cancel that stopped the HeadObjects could pass off rows lacking their
    // created time as a finished result.
    context.throw_if_cancelled();
    // Folders first, then the case-folded name, then the case-folded path.
    return sorted_rows(std::move(matches), [](const ProviderItem& row) {
        // The zero character sorts below all others, so a shorter name stays ahead: "a" precedes
        // "a!" whatever their paths are. Joined directly, the path's first letter would be
        // compared with "!".
        return folded_case(row.name) + QChar(0) + folded_case(row.path);
    });
}

bool CloudProvider::do_exists(const QString& path, const OperationContext& context)
{
    const QString key = key_for(path);
    // The bucket's top level counts as existing without a request.
    if (key.isEmpty())
        return true;
    const s3::CallOptions options = request_options(context);
    // Finds a file at the exact key. A folder may have no object there, so the listing below looks
    // for its marker or anything under it.
    if (cloud::head_or_nothing(*s3_client_, bucket(), key.toStdString(), options))
        return true;
    s3::ListObjectsV2Args args;
    args.bucket = bucket();
    args.prefix = folder_prefix(key);
    // One key is enough to prove the folder exists, however much it holds.
    args.max_keys = 1;
    const s3::ListObjectsV2Page page = s3_client_->list_objects_v2(args, options);
    return !page.objects.empty() || !page.common_prefixes.empty();
}

QList<TreeEntry> CloudProvider::do_list_tree(const QString& folder, const OperationContext& context)
{
    const QString key = key_for(folder);
    const std::string prefix = folder_prefix(key);
    const std::vector<s3::ObjectSummary> objects = cancelled_as_provider(
        [&] { return cloud::objects_under(*s3_client_, bucket(), prefix, request_options(context)); });
    QList<TreeEntry> entries;
    for (const s3::ObjectSummary& object : objects) {
        if (object.key == prefix)
            continue;
        TreeEntry entry;
        entry.key = text(object.key);
        entry.relative = text(object.key.substr(prefix.size()));
        entry.is_dir = entry.key.endsWith(u'/');
        // The key keeps its "/" and only the relative path loses it: under "x/a", the marker
        // "x/a/sub/" gets the relative path "sub". A subfolder without a marker has no entry of
        // its own and shows only in the paths of its files.
        if (entry.is_dir)
            entry.relative.chop(1);
        entry.size = qint64(object.size);
        entry.modified = cloud::stored_time_text(object.last_modified);
        entries.append(std::move(entry));
    }
    return entries;
}

QString CloudProvider::do_get_modified(const QString& path, const OperationContext&)
{
    return cloud::displayed_modified(s3_client_->head_object({bucket(), key_for(path).toStdString(), {}, {}}));
}

FileVersion CloudProvider::do_file_version(const QString& path, const OperationContext& context)
{
    // The key carries no trailing "/", so this asks for the object itself and not for a folder's
    // marker.
    const s3::ObjectInfo object = cancelled_as_provider(
        [&] { return s3_client_->head_object({bucket(), key_for(path).toStdString(), {}, {}}, request_options(context)); });
    return {qint64(object.size), QString::fromStdString(object.etag)};
}

QByteArray CloudProvider::do_download(const QString& path, const OperationContext&)
{
    s3::GetObjectArgs args;
    args.bucket = bucket();
    args.key = key_for(path).toStdString();
    // Holds the whole object in memory, and for a moment twice, as the body is copied into the
    // byte array. Zero bytes survive, because the copy goes by length.
    return QByteArray::fromStdString(s3_client_->get_object(args).body);
}

}  // namespace cvn
