// The records through which the program names a place to browse or write:
// `Location` (one browsable root), `FolderSnapshot` (a folder inside one,
// frozen when a job starts) and `LocationRegistry` (the window's ordered table
// of selectable locations).
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <functional>
#include <optional>

namespace cvn {

struct PaneState;

inline constexpr char LOCAL_BACKEND[] = "local";
inline constexpr char CLOUD_BACKEND[] = "cloud";
inline constexpr char BUILTIN_DISCOVERY_SOURCE[] = "builtin";
// The ids of the two locations every registry starts with.
inline constexpr char LOCAL_ID[] = "local";
inline constexpr char CLOUD_ID[] = "cloud";
// Stored paths of this many characters or more are refused.
inline constexpr qsizetype MAX_PATH_CHARACTERS = 4096;

// An immutable record of one browsable root; safe to hand to any thread.
//  - id:               the location id; decides identity across the program
//  - label:            the display label
//  - backend:          "local" or "cloud"
//  - root:             local: an absolute, cleaned folder path (a relative root
//                      is taken against the working folder at construction);
//                      cloud: the built-in user name or a connection id
//  - provider_name:    the provider exposing the root (groups selectors); empty
//                      for plain local folders
//  - discovery_source: how the location was found ("builtin" by default)
// Two locations are equal, and hash equal, exactly when all six fields are.
class Location {
public:
    // An empty record, only so that containers and Qt's meta-type system can
    // hold locations; every real location comes from the checked constructor.
    Location() = default;

    // Throws ValueError "Unsupported location backend" for a backend other than
    // "local" or "cloud", and "A location requires an ID and root" when `id` or
    // `root` is empty.
    Location(const QString& id, const QString& label, const QString& backend, const QString& root,
             const QString& provider_name = {},
             const QString& discovery_source = QLatin1String(BUILTIN_DISCOVERY_SOURCE));

    const QString& id() const { return id_; }
    const QString& label() const { return label_; }
    const QString& backend() const { return backend_; }
    const QString& root() const { return root_; }
    const QString& provider_name() const { return provider_name_; }
    const QString& discovery_source() const { return discovery_source_; }

    bool is_local() const { return backend_ == QLatin1String(LOCAL_BACKEND); }
    bool is_cloud() const { return backend_ == QLatin1String(CLOUD_BACKEND); }

    // True for a local location whose root is "/" or the mount point of its file
    // system (a mounted drive or network share); false for every cloud location.
    bool is_drive_root() const;

    // The six fields under their field names, the form carried by drag payloads.
    QVariantMap to_dict() const;
    // Builds a location from to_dict()'s form. Throws ValueError "Invalid location
    // record" when `id`, `label`, `backend` or `root` is missing, a field is not
    // text, or the map holds any other key; the constructor's checks apply.
    static Location from_dict(const QVariantMap& fields);

    friend bool operator==(const Location&, const Location&) = default;

private:
    QString id_;
    QString label_;
    QString backend_;
    QString root_;
    QString provider_name_;
    QString discovery_source_ = QLatin1String(BUILTIN_DISCOVERY_SOURCE);
};

size_t qHash(const Location& location, size_t seed = 0) noexcept;

// An immutable pair of a location and a folder inside it ("/"-separated,
// relative to the root, empty for the root). Taken when a background job
// starts, so the job keeps writing where it started while the user navigates.
class FolderSnapshot {
public:
    FolderSnapshot() = default;
    FolderSnapshot(const Location& location, const QString& path);

    const Location& location() const { return location_; }
    const QString& path() const { return path_; }

    // The pane's location and folder as they are now.
    static FolderSnapshot from_state(const PaneState& state);
    // A pane state holding only `provider` (the location's backend), `location`
    // and `path`, for code that takes a pane state in place of a live pane.
    PaneState to_state() const;

    friend bool operator==(const FolderSnapshot&, const FolderSnapshot&) = default;

private:
    Location location_;
    QString path_;
};

size_t qHash(const FolderSnapshot& snapshot, size_t seed = 0) noexcept;

// Freezes a Studio's output destination before its job starts. An output text
// beginning "Cloud:/" gives `cloud_location` at `cloud_relative`; any other text
// is a local folder, made absolute, and gives an unregistered location with id
// "studio:" + that folder, label and root the folder, and path "".
FolderSnapshot studio_output_snapshot(const QString& output_folder, const QString& cloud_relative,
                                      const Location& cloud_location);

// The window's ordered table from id to location; order is that of first
// insertion. Used on the GUI thread only.
class LocationRegistry {
public:
    // Seeded with "local" ("Local Drive", root "/") and "cloud" ("Cloud Drive",
    // root `cloud_user_name`, which must not be empty).
    explicit LocationRegistry(const QString& cloud_user_name);

    // Registers `location` and returns it. Adding an equal location again changes
    // nothing and keeps its place; an id bound to a location that differs in any
    // field throws ValueError "Location ID already registered".
    Location add(const Location& location);

    // Replaces the location stored under the same id in its place (label,
    // provider name and discovery source may change), or appends a new id.
    // Throws ValueError "Location identity cannot change roots" when the stored
    // location has another root or backend.
    void update_metadata(const Location& location);

    // Throws LookupError for an id that is not registered.
    Location get(const QString& id) const;
    bool contains(const QString& id) const;

    // Removes and returns the location of `id`; nothing when it is not registered.
    std::optional<Location> remove(const QString& id);

    // Every location in registry order, copied at the moment of the call.
    QList<Location> values() const { return locations_; }

private:
    qsizetype index_of(const QString& id) const;

    QList<Location> locations_;
};

}  // namespace cvn

template <>
struct std::hash<cvn::Location> {
    size_t operator()(const cvn::Location& location) const noexcept { return cvn::qHash(location); }
};

template <>
struct std::hash<cvn::FolderSnapshot> {
    size_t operator()(const cvn::FolderSnapshot& snapshot) const noexcept { return cvn::qHash(snapshot); }
};

Q_DECLARE_METATYPE(cvn::Location)
Q_DECLARE_METATYPE(cvn::FolderSnapshot)
