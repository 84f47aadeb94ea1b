/*
 * Checks location records on construction, freezes a folder for a job, and keeps the table of
 * selectable locations. A record arriving as a map passes the shape checks in from_dict and then
 * the constructor, which tests backend, id and root and settles the root's final form. The
 * registry finds its entries by id through index_of. Snapshots hold their own copy of a location,
 * so a later change to the registry does not reach them.
 */
#include "cvn/locations.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/pane_state.h"

#include <QStorageInfo>

namespace cvn {

namespace {

const QString kId = QStringLiteral("id");
const QString kLabel = QStringLiteral("label");
const QString kBackend = QStringLiteral("backend");
const QString kRoot = QStringLiteral("root");
const QString kProviderName = QStringLiteral("provider_name");
const QString kDiscoverySource = QStringLiteral("discovery_source");

const QString kCloudOutputPrefix = QStringLiteral("Cloud:/");

// The field of a location record, which must be text when present.
QString text_field(const QVariantMap& fields, const QString& key, const QString& fallback = {})
{
    const auto found = fields.constFind(key);
    if (found == fields.cend())
        return fallback;
    // Checked by type because toString() would quietly turn a number such as 7 into "7".
    if (found->typeId() != QMetaType::QString)
        throw ValueError(QStringLiteral("Invalid location record"));
    return found->toString();
}

}  // namespace

Location::Location(const QString& id, const QString& label, const QString& backend, const QString& root,
                   const QString& provider_name, const QString& discovery_source)
    : id_(id)
    , label_(label)
    , backend_(backend)
    , provider_name_(provider_name)
    , discovery_source_(discovery_source)
{
    if (!is_local() && !is_cloud())
        throw ValueError(QStringLiteral("Unsupported location backend"));
    if (id.isEmpty() || root.isEmpty())
        throw ValueError(QStringLiteral("A location requires an ID and root"));
    // Only a local root is a path. "/data/photos/" becomes "/data/photos", so both spellings
    // compare equal, while a cloud root is a name that cleaning could alter.
    root_ = is_local() ? absolute_normalized_path(root) : root;
}

bool Location::is_drive_root() const
{
    if (!is_local())
        return false;
    if (root_ == QLatin1String("/"))
        return true;
    // QStorageInfo describes the volume that holds the path, so an ordinary folder on a drive is
    // valid too. With a drive mounted at "/media/usb", the root "/media/usb/photos" reports
    // "/media/usb", differs and gives false.
    const QStorageInfo storage(root_);
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == root_;
}

QVariantMap Location::to_dict() const
{
    return {
        {kId, id_},
        {kLabel, label_},
        {kBackend, backend_},
        {kRoot, root_},
        {kProviderName, provider_name_},
        {kDiscoverySource, discovery_source_},
    };
}

Location Location::from_dict(const QVariantMap& fields)
{
    static const QStringList known{kId, kLabel, kBackend, kRoot, kProviderName, kDiscoverySource};
    for (const QString& required : {kId, kLabel, kBackend, kRoot}) {
        if (!fields.contains(required))
            throw ValueError(QStringLiteral("Invalid location record"));
    }
    for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
        if (!known.contains(field.key()))
            throw ValueError(QStringLiteral("Invalid location record"));
    }
    // A missing provider name becomes empty and a missing discovery source "builtin". An empty
    // label passes, but an empty id or root is refused by the constructor.
    return Location(text_field(fields, kId), text_field(fields, kLabel), text_field(fields, kBackend),
                    text_field(fields, kRoot), text_field(fields, kProviderName),
                    text_field(fields, kDiscoverySource, QLatin1String(BUILTIN_DISCOVERY_SOURCE)));
}

size_t qHash(const Location& location, size_t seed) noexcept
{
    return qHashMulti(seed, location.id(), location.label(), location.backend(), location.root(),
                      location.provider_name(), location.discovery_source());
}

FolderSnapshot::FolderSnapshot(const Location& location, const QString& path)
    : location_(location)
    , path_(path)
{
}

FolderSnapshot FolderSnapshot::from_state(const PaneState& state)
{
    return FolderSnapshot(state.location, state.path);
}

PaneState FolderSnapshot::to_state() const
{
    // The search query stays empty and no saved id is set, so the state reads as a plain folder
    // listing.
    PaneState state;
    state.provider = location_.backend();
    state.location = location_;
    state.path = path_;
    return state;
}

size_t qHash(const FolderSnapshot& snapshot, size_t seed) noexcept
{
    return qHashMulti(seed, snapshot.location(), snapshot.path());
}

FolderSnapshot studio_output_snapshot(const QString& output_folder, const QString& cloud_relative,
                                      const Location& cloud_location)
{
    // The rest of a cloud text is not parsed; the folder comes from cloud_relative alone.
    if (output_folder.startsWith(kCloudOutputPrefix))
        return FolderSnapshot(cloud_location, cloud_relative);
    // Resolved here so that a later change of the working folder cannot move the job's output.
    const QString folder = absolute_normalized_path(output_folder);
    return FolderSnapshot(Location(studio_location_id(folder), folder, QLatin1String(LOCAL_BACKEND), folder), {});
}

LocationRegistry::LocationRegistry(const QString& cloud_user_name)
{
    locations_.append(Location(QStringLiteral("local"), QStringLiteral("Local Drive"),
                               QLatin1String(LOCAL_BACKEND), QStringLiteral("/")));
    locations_.append(Location(QStringLiteral("cloud"), QStringLiteral("Cloud Drive"),
                               QLatin1String(CLOUD_BACKEND), cloud_user_name));
}

Location LocationRegistry::add(const Location& location)
{
    const qsizetype index = index_of(location.id());
    // The comparison covers all fields: a known id with a new label throws here, whereas
    // update_metadata accepts it.
    if (index < 0)
        locations_.append(location);
    else if (locations_.at(index) != location)
        throw ValueError(QStringLiteral("Location ID already registered"));
    return location;
}

void LocationRegistry::update_metadata(const Location& location)
{
    const qsizetype index = index_of(location.id());
    if (index < 0) {
        locations_.append(location);
        return;
    }
    const Location& stored = locations_.at(index);
    // Checked before the write, so a refused change leaves the stored entry as it was.
    if (stored.root() != location.root() || stored.backend() != location.backend())
        throw ValueError(QStringLiteral("Location identity cannot change roots"));
    locations_[index] = location;
}

Location LocationRegistry::get(const QString& id) const
{
    const qsizetype index = index_of(id);
    if (index < 0)
        throw LookupError(QStringLiteral("Unknown location: %1").arg(id));
    return locations_.at(index);
}

bool LocationRegistry::contains(const QString& id) const
{
    return index_of(id) >= 0;
}

std::optional<Location> LocationRegistry::remove(const QString& id)
{
    const qsizetype index = index_of(id);
    if (index < 0)
        return std::nullopt;
    // Later entries move up one place, and a location added again under this id goes to the end.
    return locations_.takeAt(index);
}

qsizetype LocationRegistry::index_of(const QString& id) const
{
    // Ids stay unique because add and update_metadata append only when this search returns -1, so
    // the first match is the sole one.
    for (qsizetype index = 0; index < locations_.size(); ++index) {
        if (locations_.at(index).id() == id)
            return index;
    }
    return -1;
}

}  // namespace cvn
