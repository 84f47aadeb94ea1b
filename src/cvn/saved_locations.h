// The identity rules of user-saved pane folders. A saved entry names a local
// folder (an absolute path) or a folder of the built-in cloud drive
// ("<bucket>/<key prefix>", empty for the drive's top level).
#pragma once

#include <QString>
#include <QVariant>

namespace cvn {

inline constexpr int MAX_SAVED_LOCATIONS = 7;

struct SavedEntry {
    QString backend;  // "local" or "cloud"
    QString path;

    friend bool operator==(const SavedEntry&, const SavedEntry&) = default;
};

// Validates and canonicalises an entry read from outside (a map with `backend`
// and `path`). Throws ValueError: "Invalid saved location" when it is not a
// map, then as the typed overload says.
SavedEntry normalize_saved_entry(const QVariant& entry);

// Throws ValueError, checked in this order:
//  - "Invalid saved location path": 4096 characters or longer, or holding a NUL;
//  - local: "Saved local folder needs an absolute path"; otherwise made absolute
//    and cleaned;
//  - cloud: "\" becomes "/", surrounding "/" are dropped, and a component that is
//    empty, ".", ".." or holds ":" fails with "Invalid saved Halvorn folder path";
//  - any other backend: "Unsupported saved location backend".
SavedEntry normalize_saved_entry(const SavedEntry& entry);

// "<backend>:<path>" of the normalised entry. Both local and cloud paths keep
// their letter case: Linux folders "/data/Photos" and "/data/photos" differ.
QString saved_key(const SavedEntry& entry);

// "saved:" + the first 20 hex digits of the SHA-256 of saved_key().
QString saved_id(const SavedEntry& entry);

// The last component of the path ("/" keeps its whole path), preceded by
// "Halvorn: " for a cloud entry; "Halvorn: Home" for the cloud drive's top level.
QString saved_label(const SavedEntry& entry);

// Where the entry's folder is, as the user reads it: "Halvorn: /" and the
// path for a cloud entry, the path for a local one.
QString saved_place(const SavedEntry& entry);

}  // namespace cvn
