/*
 * Turns the data of a drop into a list of DropSource items. drop_sources picks the reader by
 * format: pane data comes before a URL list and is read only when the drag started in one of the
 * host's two tables. Pane data goes through parse_pane_payload and payload_drop_sources, which
 * swaps the claimed location for the registered one; a URL list goes through read_url_list, which
 * puts each item under the root location. In both readers one refused item empties the whole list.
 * external_drop_refusal runs the URL reader again for the reason, which drop_sources leaves out.
 */
#include "window/drop/studio_drop.h"

#include "cvn/errors.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"

#include <QByteArrayList>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace cvn {

namespace {

constexpr char URI_LIST[] = "text/uri-list";
// Linux has one root, so every dropped local file shares this location.
constexpr char DROP_ROOT[] = "/";
constexpr char DROP_ID[] = "drop:/";

using Sources = QList<DropSource>;

// A name or a path part that stays where it is put.
bool is_plain_name(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(u'\0'));
}

bool has_plain_parts(const QString& path)
{
    // An empty part fails too, so "a//b" and "/a" are refused as well as "a/../b". An empty path
    // splits into one empty part and is also refused.
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::all_of(parts.cbegin(), parts.cend(), is_plain_name);
}

bool has_drive_prefix(const QString& path)
{
    // "C:x" and "C:/x" both match. isLetter() accepts letters of other scripts, so the code limit
    // is what narrows it to A-Z and a-z.
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() && path[0].unicode() < 128;
}

// Whether `path` is a folder; none unless it is a regular file or a folder,
// links followed, so a missing item, a FIFO or a device refuses without being
// opened.
std::optional<bool> usable_local_item(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.isFile())
        return false;
    return std::nullopt;
}

// A member that may be absent but must have its type when present.
bool is_absent_or(const QJsonObject& object, const QString& key, QJsonValue::Type type)
{
    return !object.contains(key) || object.value(key).type() == type;
}

std::optional<Location> payload_location(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QVariantMap fields;
    const QJsonObject object = value.toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
        // A member of another type refuses the location instead of being converted, so from_dict
        // sees only strings.
        if (!member.value().isString())
            return std::nullopt;
        fields.insert(member.key(), member.value().toString());
    }
    try {
        return Location::from_dict(fields);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

// The registered record of the payload's location; its root must match
// exactly, since Linux file names are case-sensitive.
std::optional<Location> registered_location(const Location& claimed, const LocationRegistry& registry)
{
    if (!registry.contains(claimed.id()))
        return std::nullopt;
    const Location registered = registry.get(claimed.id());
    if (registered.backend() != claimed.backend() || registered.root() != claimed.root())
        return std::nullopt;
    // The registry's record is returned, not the claim, so whatever else the payload says about
    // the location is dropped.
    return registered;
}

std::optional<QString> item_path(const QJsonObject& item, const QString& name, const QString& base,
                                 bool search_results)
{
    // Outside search results the row's own path is ignored: base "a/b" and name "c.txt" give
    // "a/b/c.txt". At the root the base is empty and the name alone is the path.
    if (!search_results)
        return base.isEmpty() ? name : base + QLatin1Char('/') + name;
    if (!item.value(QLatin1String("path")).isString())
        return std::nullopt;
    const QString path = item.value(QLatin1String("path")).toString().replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The last part must equal the name: for "c.txt", the path "a\c.txt" has become "a/c.txt" and
    // passes, while "a/d.txt" fails.
    if (path.startsWith(QLatin1Char('/')) || has_drive_prefix(path) || path.section(QLatin1Char('/'), -1) != name)
        return std::nullopt;
    return path;
}

std::optional<DropSource> payload_item(const QJsonValue& value, const Location& location, const QString& base,
                                       bool search_results)
{
    const QJsonObject item = value.toObject();
    if (!value.isObject() || !item.value(QLatin1String("name")).isString()
        || !item.value(QLatin1String("is_dir")).isBool() || !is_absent_or(item, QStringLiteral("path"), QJsonValue::String))
        return std::nullopt;
    const QString name = item.value(QLatin1String("name")).toString();
    if (!is_plain_name(name))
        return std::nullopt;
    const std::optional<QString> path = item_path(item, name, base, search_results);
    // The name is already checked; this covers the folders before it, from the base or a search
    // result's own path, where a ".." could still stand.
    if (!path || !has_plain_parts(*path))
        return std::nullopt;
    const DropSource source(location, *path, name, item.value(QLatin1String("is_dir")).toBool());
    // Only local items are looked up on disk, so one deleted since the pane was listed refuses
    // here; other backends are not asked.
    if (location.is_local() && !usable_local_item(source.local_path()))
        return std::nullopt;
    return source;
}

}  // namespace

std::optional<QJsonObject> parse_pane_payload(const QByteArray& bytes)
{
    if (bytes.size() > MAX_DROP_DATA_BYTES || !bytes.isValidUtf8())
        return std::nullopt;
    // QJsonDocument refuses nesting deeper than its own limit, so a forged
    // deep payload fails here instead of exhausting the stack.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // A parse error leaves a null document, which is not an object, so bad JSON and a top-level
    // array both end here.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Checks the members' types, then the location, then the items in order, and stops at the first
// failure. An empty result stands both for a refusal and for a payload with no items.
QList<DropSource> payload_drop_sources(const QJsonObject& payload, const LocationRegistry& registry)
{
    if (!payload.value(QLatin1String("path")).isString() || !payload.value(QLatin1String("items")).isArray()
        || !is_absent_or(payload, QStringLiteral("search_results"), QJsonValue::Bool))
        return {};
    const std::optional<Location> claimed = payload_location(payload.value(QLatin1String("location")));
    const std::optional<Location> location = claimed ? registered_location(*claimed, registry) : std::nullopt;
    if (!location)
        return {};
    const QString base = trimmed_provider_path(payload.value(QLatin1String("path")).toString());
    const bool search_results = payload.value(QLatin1String("search_results")).toBool();
    Sources sources;
    for (const QJsonValue& value : payload.value(QLatin1String("items")).toArray()) {
        std::optional<DropSource> source = payload_item(value, *location, base, search_results);
        if (!source)
            return {};
        sources.append(*source);
    }
    return sources;
}

namespace {

bool is_this_machine(const QString& host)
{
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
           || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// A drop from another program names the item it refuses and why: there is
// no pane of ours to refresh.
const QString URL_NOT_LOCAL = QStringLiteral("Cannot drop “%1”: only files and folders on this computer can be dropped.");
const QString URL_PATH_UNUSABLE = QStringLiteral("Cannot drop “%1”: its path cannot be copied as it stands.");
const QString URL_GONE = QStringLiteral("Cannot drop “%1”: it is no longer there.");
const QString URL_NOT_FILE = QStringLiteral("Cannot drop “%1”: it is a pipe, socket or device, not a file or folder.");
const QString URL_LIST_TOO_LARGE = QStringLiteral("Cannot drop: the list of dropped items is too large.");
const QString URL_NONE = QStringLiteral("Cannot drop: the drag holds no files or folders.");

// One line of a URL list: its item, or why it is refused.
struct UrlItem {
    std::optional<DropSource> source;
    QString refusal;
};

UrlItem url_item(const QByteArray& line, const Location& drop_location)
{
    // Strict parsing makes a malformed line an invalid URL; the tolerant default would try to
    // repair it and could end up naming another file.
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !is_this_machine(url.host())
        || url.hasQuery() || url.hasFragment()) {
        const QString name = url.isValid() ? url.fileName() : QString();
        return {std::nullopt, URL_NOT_LOCAL.arg(name.isEmpty() ? QString::fromUtf8(line) : name)};
    }
    // The URL's path, not toLocalFile(), which keeps a host as "//host/...".
    const QString absolute = url.path(QUrl::FullyDecoded);
    const QString path = trimmed_provider_path(absolute);
    // "/home/a.txt" gives the path "home/a.txt", relative to the drop root, and the name "a.txt".
    // For "/" the path is empty, so the message shows "/" itself and the next test refuses it.
    const QString name = path.isEmpty() ? absolute : path.section(QLatin1Char('/'), -1);
    // A "\" is a name character here but a separator in provider paths.
    if (!absolute.startsWith(QLatin1Char('/')) || absolute.contains(QLatin1Char('\\')) || path.isEmpty()
        || !has_plain_parts(path))
        return {std::nullopt, URL_PATH_UNUSABLE.arg(name)};
    const std::optional<bool> is_dir = usable_local_item(absolute);
    // This tests the optional, not the bool: a regular file holds false and goes on. exists()
    // follows links, so a dangling link is reported as gone.
    if (!is_dir)
        return {std::nullopt, (QFileInfo::exists(absolute) ? URL_NOT_FILE : URL_GONE).arg(name)};
    return {DropSource(drop_location, path, name, *is_dir), {}};
}

// The items of a URL list, or none and why the first refused one is refused.
struct UrlList {
    Sources sources;
    QString refusal;
};

UrlList read_url_list(const QByteArray& bytes)
{
    if (bytes.size() > MAX_DROP_DATA_BYTES)
        return {{}, URL_LIST_TOO_LARGE};
    const Location drop_location{QLatin1String(DROP_ID), QLatin1String(DROP_ROOT), QLatin1String(LOCAL_BACKEND),
                                 QLatin1String(DROP_ROOT)};
    Sources sources;
    for (const QByteArray& raw : bytes.split('\n')) {
        // Lines of this format end in CR LF; splitting at LF leaves a CR, which would otherwise
        // become part of the URL. Lines starting with "#" are comments.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        UrlItem item = url_item(line, drop_location);
        if (!item.source)
            return {{}, item.refusal};
        sources.append(*item.source);
    }
    // A list of only blank and comment lines arrives here with neither sources nor a refusal;
    // external_drop_refusal handles that case.
    return {sources, {}};
}

}  // namespace

DropSource::DropSource(const Location& location, const QString& path, const QString& name, bool is_dir)
    : location_(location)
    , path_(path)
    , name_(name)
    , is_dir_(is_dir)
{
}

QString DropSource::local_path() const
{
    const QString relative = join_provider_path({path_});
    if (relative.isEmpty())
        return location_.root();
    // Root "/" with "home/a" gives "/home/a" rather than "//home/a"; root "/data" gets the missing
    // slash and gives "/data/home/a".
    return location_.root().endsWith(QLatin1Char('/')) ? location_.root() + relative
                                                       : location_.root() + QLatin1Char('/') + relative;
}

QList<DropSource> drop_sources(const QMimeData& mime, const DropHost& host, const QObject* source_widget)
{
    if (mime.hasFormat(QLatin1String(MIME))) {
        // Qt reports a null source for a drag from another program. Without the null test, it
        // would match a table that the host returns as null.
        const bool from_own_table = source_widget != nullptr
                                    && (source_widget == host.local_list() || source_widget == host.cloud_list());
        if (!from_own_table)
            return {};
        const std::optional<QJsonObject> payload = parse_pane_payload(mime.data(QLatin1String(MIME)));
        return payload ? payload_drop_sources(*payload, host.locations()) : Sources{};
    }
    if (mime.hasFormat(QLatin1String(URI_LIST)))
        return read_url_list(mime.data(QLatin1String(URI_LIST))).sources;
    return {};
}

// None means the URL list gave at least one item. Each call reads the list and looks at the disk
// afresh.
std::optional<QString> external_drop_refusal(const QMimeData& mime)
{
    if (!mime.hasFormat(QLatin1String(URI_LIST)))
        return URL_NONE;
    const UrlList list = read_url_list(mime.data(QLatin1String(URI_LIST)));
    if (!list.refusal.isEmpty())
        return list.refusal;
    if (list.sources.isEmpty())
        return URL_NONE;
    return std::nullopt;
}

}  // namespace cvn
