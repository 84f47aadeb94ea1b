// The per-user preferences file: loaded once and validated key by key (every
// problem falls back to that key's default), saved whole after each change.
// Used on the GUI thread only.
#pragma once

#include "cvn/saved_locations.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn {

// Where one pane was at the last close.
struct PaneRecord {
    QString location_id;
    QString backend;
    QString root;
    QString path;

    friend bool operator==(const PaneRecord&, const PaneRecord&) = default;
};

// A folder the user added by hand.
struct ManualLocation {
    QString label;
    QString root;

    friend bool operator==(const ManualLocation&, const ManualLocation&) = default;
};

// Tallyo's last exchange-rate set: currency code → rate as canonical decimal text.
struct StoredRateSet {
    QString date;
    QString retrieved_at;
    QMap<QString, QString> rates;

    friend bool operator==(const StoredRateSet&, const StoredRateSet&) = default;
};

inline constexpr qint64 MAX_PREFERENCES_BYTES = 65536;
inline constexpr qsizetype MAX_MANUAL_LOCATIONS = 64;
inline constexpr qsizetype MAX_MANUAL_LABEL_CHARACTERS = 127;  // inclusive, in code points
inline constexpr int MIN_WINDOW_EXTENT = 520;
inline constexpr int MAX_WINDOW_EXTENT = 10000;
inline constexpr int MAX_TALLYO_HISTORY = 100;

// A user-added folder as a load keeps it: the root absolute, shorter than
// MAX_PATH_CHARACTERS, without NUL, and normalised; the label without leading
// and trailing blanks, 1 to MAX_MANUAL_LABEL_CHARACTERS long. Throws
// ValueError "Invalid root", else "Enter a name under 128 characters".
ManualLocation checked_manual_location(const QString& label, const QString& root);

// One attribute per key of the file. Other parts of the program read and assign
// them directly and then call save(); nothing is validated on save.
class Preferences {
public:
    // Loads `path`, or, without one, the file that default_path() names. Loading
    // never fails: a missing, oversized or malformed file gives the defaults.
    // A file that is there but cannot be read is moved aside at once, so no
    // save ever overwrites the user's settings (set_aside_path()).
    explicit Preferences(const std::optional<QString>& path = std::nullopt);

    // $CVN_PREFERENCES_PATH when set and not empty, else "Corvane/preferences.json"
    // in the user's configuration folder.
    static QString default_path();

    // Writes every key to the ".tmp" sibling of `path` and renames it over the
    // file. False on any file-system failure, and for content over
    // MAX_PREFERENCES_BYTES, which a load would ignore; the old file is then
    // untouched. Also false while an unreadable file could not be moved aside.
    // Shows nothing: each caller reports its own failure.
    [[nodiscard]] bool save() const;

    // Where the unreadable file was moved; empty when there was none to move.
    const QString& set_aside_path() const { return set_aside_path_; }
    // The sentence that tells the user about an unreadable file, once at
    // start; empty when the file was read or missing.
    QString load_notice() const;

    QString path;

    bool completed = false;                          // onboarding_completed
    QSet<QString> hidden;                            // hidden_locations
    QSet<QString> removed_locations;
    QString color_preset = QStringLiteral("ocean");  // "ocean", "sunset" or "forest"
    bool dark_mode = false;
    std::optional<QSize> window_size;
    bool window_maximized = true;
    QMap<QString, PaneRecord> last_panes;            // keyed "left" and "right"
    QString offline_backup_root;
    QList<ManualLocation> manual_locations;
    QList<SavedEntry> saved_locations;
    QStringList tallyo_history;
    QList<int> tallyo_weekend{5, 6};                 // 0 = Monday … 6 = Sunday
    std::optional<StoredRateSet> tallyo_rates;

private:
    void _load();
    void _set_aside_unreadable_file();

    QString set_aside_path_;
    bool keeps_unreadable_file_ = false;  // it could not be moved: saves refuse
};

// True when a save and a load would give `rate_set` back exactly: a set the
// load would trim or refuse is not worth storing.
bool rate_set_loads_back(const StoredRateSet& rate_set);

// The sibling a save writes first: the extension replaced by ".tmp", or ".tmp"
// appended when the name has none (or already ends in ".tmp").
QString preferences_temporary_path(const QString& path);

}  // namespace cvn
