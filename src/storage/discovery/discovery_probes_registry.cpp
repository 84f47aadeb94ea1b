// The probes that read the sync clients' registry records.
#include "storage/discovery/discovery_probes.h"

#include "storage/discovery/system_metadata.h"

#include <algorithm>
#include <iterator>

namespace cvn {
namespace {

const QString ONEDRIVE = QStringLiteral("OneDrive");
const QString GOOGLE_DRIVE = QStringLiteral("Google Drive");

// Joins with the registry's separator: "A\B" and "Personal" give "A\B\Personal".
QString subkey(const char* key_path, const QString& name)
{
    return QLatin1String(key_path) + QLatin1Char('\\') + name;
}

// The client behind a sync-root registration, from its name before the
// first "!" ("OneDrive!S-1-5-…!Personal"); empty for a client not offered.
QString sync_root_provider(const QString& registration)
{
    QString identity;
    // Folding comes before the filter, which keeps only lower-case ASCII letters and digits:
    // "Google Drive!x" is reduced to "googledrive". A name without "!" is used whole.
    for (const QChar c : registration.section(QLatin1Char('!'), 0, 0).toCaseFolded()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            identity.append(c);
    }
    struct Client {
        const char* identity_part;
        const char* provider;
    };
    static constexpr Client CLIENTS[] = {
        {"onedrive", "OneDrive"},
        {"googledrive", "Google Drive"},
        {"drivefs", "Google Drive"},
        {"dropbox", "Dropbox"},
        {"iclouddrive", "iCloud Drive"},
    };
    // The part may stand anywhere in the identity, and the first match in table order wins.
    for (const Client& client : CLIENTS) {
        if (identity.contains(QLatin1String(client.identity_part)))
            return QLatin1String(client.provider);
    }
    return {};
}

// A display name that is an indirect resource ("@%SystemRoot%\…,-101") or a
// registration id is no label.
QString sync_root_label(const QString& display_name, const QString& provider)
{
    // Falls back to the provider's name, so the label is never empty for a known client.
    if (display_name.isEmpty() || display_name.startsWith(QLatin1Char('@')) || display_name.contains(QLatin1Char('!')))
        return provider;
    return display_name;
}

// "G" and "G:" name the drive's root.
QString mount_point_root(const QString& value)
{
    // "G" and "G:" both become "G:\", while a longer value such as "G:\Data" is returned
    // unchanged. The size tests come first, so value[0] is not read from an empty string; the 0x80
    // bound leaves out letters beyond ASCII, which cannot name a drive.
    const bool bare_drive_letter = (value.size() == 1 || (value.size() == 2 && value[1] == QLatin1Char(':')))
        && value[0].isLetter() && value[0].unicode() < 0x80;
    return bare_drive_letter ? value.left(1) + QStringLiteral(":\\") : value;
}

bool is_google_drive_label(const QString& label)
{
    // The open bracket is part of the prefix: "Google Drive (x)" matches in any case, "Google
    // Drive backup" does not.
    const QString folded = label.toCaseFolded();
    return folded == QLatin1String("google drive") || folded.startsWith(QLatin1String("google drive ("));
}

}  // namespace

// Account records come first with the stronger priority, then the environment variables. A folder
// named by both is returned twice, and the lower priority number lets the account record win.
QList<Candidate> probe_onedrive(const SystemMetadata& metadata)
{
    QList<Candidate> candidates;
    for (const QString& account : metadata.children(QLatin1String(HKCU), QLatin1String(ONEDRIVE_KEY))) {
        const QMap<QString, QString> values = metadata.values(QLatin1String(HKCU), subkey(ONEDRIVE_KEY, account));
        const auto folder = values.constFind(QStringLiteral("UserFolder"));
        // An account key without a UserFolder value has no folder to offer.
        if (folder == values.cend())
            continue;
        QString name = values.value(QStringLiteral("DisplayName"));
        // The personal account gets a fixed name even when it has a DisplayName. Another account
        // uses its DisplayName or, when that is empty, its key: "Business1" then reads "OneDrive -
        // Business1".
        if (account.compare(QLatin1String("personal"), Qt::CaseInsensitive) == 0)
            name = QStringLiteral("Personal");
        else if (name.isEmpty())
            name = account;
        candidates.append({*folder, ONEDRIVE, QStringLiteral("OneDrive - ") + name,
                           QStringLiteral("OneDrive account registry: ") + account, PRIORITY_ACCOUNT_RECORD});
    }
    struct Variable {
        const char* name;
        const char* label;
    };
    static constexpr Variable VARIABLES[] = {
        {"OneDriveConsumer", "OneDrive - Personal"},
        {"OneDriveCommercial", "OneDrive - Work"},
        {"OneDrive", "OneDrive"},
    };
    for (const Variable& variable : VARIABLES) {
        const std::optional<QString> folder = metadata.env().value(QLatin1String(variable.name));
        // A variable set to nothing is treated like one that is not set.
        if (folder && !folder->isEmpty())
            candidates.append({*folder, ONEDRIVE, QLatin1String(variable.label),
                               QStringLiteral("Environment: ") + QLatin1String(variable.name),
                               PRIORITY_CLIENT_SETTING});
    }
    return candidates;
}

QList<Candidate> probe_sync_roots(const SystemMetadata& metadata)
{
    // The folders are stored under the user's id, so without one no record can be matched to this
    // user.
    const QString user = metadata.current_user_id();
    if (user.isEmpty())
        return {};
    QList<Candidate> candidates;
    // The two hives are read alike, and a registration present in both gives a candidate from
    // each.
    for (const QString hive : {QLatin1String(HKCU), QLatin1String(HKLM)}) {
        for (const QString& registration : metadata.children(hive, QLatin1String(SYNC_ROOT_KEY))) {
            const QString provider = sync_root_provider(registration);
            // Unknown clients are dropped before any of their values are read.
            if (provider.isEmpty())
                continue;
            const QString key = subkey(SYNC_ROOT_KEY, registration);
            // Only the current user's folder: the machine's records hold other users' too.
            const QString folder = metadata.values(hive, key + QStringLiteral("\\UserSyncRoots")).value(user);
            // The registration exists but names no folder for this user.
            if (folder.isEmpty())
                continue;
            const QString display_name = metadata.values(hive, key).value(QStringLiteral("DisplayNameResource"));
            candidates.append({folder, provider, sync_root_label(display_name, provider),
                               hive + QStringLiteral(" SyncRootManager"), PRIORITY_SYNC_ROOT});
        }
    }
    return candidates;
}

QList<Candidate> probe_google_mount_point(const SystemMetadata& metadata)
{
    // The order of GOOGLE_KEYS decides: the first key with a value ends the search, so at most one
    // candidate comes back.
    for (const RegistryKey& key : GOOGLE_KEYS) {
        const QString hive = QLatin1String(key.hive);
        const QString value = metadata.values(hive, QLatin1String(key.path)).value(QStringLiteral("DefaultMountPoint"));
        if (!value.isEmpty())
            return {{mount_point_root(value), GOOGLE_DRIVE, GOOGLE_DRIVE, hive + QStringLiteral(" DriveFS DefaultMountPoint"),
                     PRIORITY_CLIENT_SETTING}};
    }
    return {};
}

// A volume label is free text that anyone can give a drive, so it counts only together with the
// client's registry keys.
QList<Candidate> probe_google_volumes(const SystemMetadata& metadata)
{
    const bool installed = std::any_of(std::begin(GOOGLE_KEYS), std::end(GOOGLE_KEYS), [&](const RegistryKey& key) {
        const QString hive = QLatin1String(key.hive);
        const QString path = QLatin1String(key.path);
        // A key that holds only subkeys, or only values, is enough; the search stops at the first
        // such key.
        return !metadata.values(hive, path).isEmpty() || !metadata.children(hive, path).isEmpty();
    });
    // Returning here also avoids listing the drives and reading their labels, which may block.
    if (!installed)
        return {};
    QList<Candidate> candidates;
    for (const QString& drive : metadata.drives()) {
        const QString label = metadata.volume(drive).label;
        // The label is kept as found, so several mounted accounts stay distinguishable by the text
        // in brackets.
        if (is_google_drive_label(label))
            candidates.append({drive, GOOGLE_DRIVE, label, QStringLiteral("Windows volume label + DriveFS registry"),
                               PRIORITY_VOLUME_LABEL});
    }
    return candidates;
}

}  // namespace cvn
