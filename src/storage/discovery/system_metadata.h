// The adapter through which discovery's probes see the system: registry keys,
// the environment, small JSON files of sync clients, the drives. A test puts
// a fake in its place. Probes call one object from several threads at once,
// so every operation must be safe to call concurrently, and none may fail:
// what cannot be read is simply absent.
#pragma once

#include "storage/discovery/environment.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cvn {

// Registry reads stop after this many values or subkeys per key and view.
inline constexpr int MAX_RECORDS = 128;

// A registry hive and key path. Hive "HKCU" is the current user's; any other
// is the machine's.
struct RegistryKey {
    const char* hive;
    const char* path;
};

inline constexpr char HKCU[] = "HKCU";
inline constexpr char HKLM[] = "HKLM";
inline constexpr char ONEDRIVE_KEY[] = "Software\\Microsoft\\OneDrive\\Accounts";
inline constexpr char SYNC_ROOT_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SyncRootManager";
inline constexpr RegistryKey GOOGLE_KEYS[] = {
    {HKLM, "Software\\Policies\\Google\\DriveFS"},
    {HKCU, "Software\\Google\\DriveFS"},
    {HKLM, "Software\\Google\\DriveFS"},
};

struct VolumeInfo {
    QString label;
    QString file_system;
};

class SystemMetadata {
public:
    virtual ~SystemMetadata() = default;
    SystemMetadata(const SystemMetadata&) = delete;
    SystemMetadata& operator=(const SystemMetadata&) = delete;

    // The environment as it was when the adapter was made.
    const Environment& env() const { return env_; }

    // The key's string values by name (expandable ones left unexpanded), at
    // most MAX_RECORDS; empty when the key cannot be opened.
    virtual QMap<QString, QString> values(const QString& hive, const QString& key_path) const = 0;
    // The names of the key's subkeys, sorted, without repeats.
    virtual QStringList children(const QString& hive, const QString& key_path) const = 0;
    // The file's top-level JSON object; empty when it is missing, unreadable,
    // longer than 1 MiB of text, not JSON or not an object.
    virtual QJsonObject read_json(const QString& path) const = 0;
    // The current user's identity as sync-root records are keyed; empty when unknown.
    virtual QString current_user_id() const = 0;
    // The roots of the drives a user browses. Listing them must not touch
    // them: a hung network drive would block the caller. Whether each can be
    // read is tested later, one by one.
    virtual QStringList drives() const = 0;
    // The volume label and file-system name of a drive root; empty on failure.
    // Asks the drive itself, so it may block on a hung one.
    virtual VolumeInfo volume(const QString& root) const = 0;

protected:
    explicit SystemMetadata(Environment env)
        : env_(std::move(env))
    {
    }

private:
    const Environment env_;
};

}  // namespace cvn
