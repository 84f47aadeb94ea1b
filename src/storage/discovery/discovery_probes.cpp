// The probes that read files and drives, and the order of all seven.
#include "storage/discovery/discovery_probes.h"

#include "cvn/platform/platform_texts.h"
#include "storage/discovery/system_metadata.h"

#include <QJsonObject>

namespace cvn {
namespace {

const QString DROPBOX = QStringLiteral("Dropbox");
// The client's file lists one member per account; more is no real file.
constexpr int MAX_DROPBOX_ACCOUNTS = 128;

// "business" → "Business", "my TEAM" → "My Team": each word capitalised.
QString title_case(const QString& text)
{
    // Any character that is not a letter starts a new word, digits and apostrophes included:
    // "team2go" becomes "Team2Go".
    QString titled;
    titled.reserve(text.size());
    bool word_start = true;
    for (const QChar c : text) {
        titled.append(word_start ? c.toUpper() : c.toLower());
        word_start = !c.isLetter();
    }
    return titled;
}

// A member that is no object, or has no text "path", yields no candidate: toObject() then gives an
// empty object, whose "path" is undefined.
QList<Candidate> dropbox_accounts(const QJsonObject& info, const QString& source)
{
    QList<Candidate> candidates;
    int members = 0;
    // `members` counts the entries looked at, not the candidates made, so the loop is bounded even
    // when no entry has a path.
    for (auto it = info.begin(); it != info.end() && members < MAX_DROPBOX_ACCOUNTS; ++it, ++members) {
        const QJsonValue path = it.value().toObject().value(QStringLiteral("path"));
        if (path.isString())
            candidates.append({path.toString(), DROPBOX, QStringLiteral("Dropbox - ") + title_case(it.key()), source,
                               PRIORITY_ACCOUNT_RECORD});
    }
    return candidates;
}

// An empty variable counts as unset; otherwise the callers would build paths from the file system
// root, such as "/.dropbox/info.json".
std::optional<QString> profile_folder(const SystemMetadata& metadata)
{
    const std::optional<QString> profile = metadata.env().value(QLatin1String(PROFILE_VARIABLE));
    if (!profile || profile->isEmpty())
        return std::nullopt;
    return profile;
}

}  // namespace

// Accounts found in several files are all returned, even when they name the same folder; nothing
// is merged here.
QList<Candidate> probe_dropbox(const SystemMetadata& metadata)
{
    QList<Candidate> candidates;
    // The file is opened with forward slashes, while the source text shows the variable's name and
    // backslashes instead of the real folder.
    for (const char* variable : {"APPDATA", "LOCALAPPDATA"}) {
        const std::optional<QString> folder = metadata.env().value(QLatin1String(variable));
        if (folder && !folder->isEmpty())
            candidates += dropbox_accounts(metadata.read_json(*folder + QStringLiteral("/Dropbox/info.json")),
                                           QLatin1String(variable) + QStringLiteral("\\Dropbox\\info.json"));
    }
    if (const std::optional<QString> profile = profile_folder(metadata))
        candidates += dropbox_accounts(metadata.read_json(*profile + QStringLiteral("/.dropbox/info.json")),
                                       QStringLiteral("~/.dropbox/info.json"));
    return candidates;
}

QList<Candidate> probe_drives(const SystemMetadata& metadata)
{
    QList<Candidate> candidates;
    // The empty provider marks a plain drive; the root also serves as the label.
    for (const QString& drive : metadata.drives())
        candidates.append({drive, {}, drive, QLatin1String(platform::DRIVE_DISCOVERY_SOURCE), PRIORITY_DRIVE});
    return candidates;
}

// Each name is proposed whether or not the folder exists. With the profile "/home/u" the second
// entry gives "/home/u/Google Drive".
QList<Candidate> probe_default_folders(const SystemMetadata& metadata)
{
    const std::optional<QString> profile = profile_folder(metadata);
    if (!profile)
        return {};
    struct DefaultFolder {
        const char* name;
        const char* provider;
    };
    // Name and provider are separate because both iCloud spellings belong to one provider, which
    // is also the label shown.
    static constexpr DefaultFolder FOLDERS[] = {
        {"OneDrive", "OneDrive"},
        {"Google Drive", "Google Drive"},
        {"Dropbox", "Dropbox"},
        {"iCloudDrive", "iCloud Drive"},
        {"iCloud Drive", "iCloud Drive"},
    };
    QList<Candidate> candidates;
    for (const DefaultFolder& folder : FOLDERS)
        candidates.append({*profile + QLatin1Char('/') + QLatin1String(folder.name), QLatin1String(folder.provider),
                           QLatin1String(folder.provider), QStringLiteral("Existing default folder (fallback)"),
                           PRIORITY_DEFAULT_FOLDER});
    return candidates;
}

// The functions convert to Probe, so a new probe needs the same signature and a place in this
// list.
QList<Probe> discovery_probes()
{
    return {probe_onedrive,           probe_sync_roots, probe_dropbox,        probe_google_mount_point,
            probe_google_volumes,     probe_drives,     probe_default_folders};
}

}  // namespace cvn
