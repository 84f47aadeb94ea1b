/*
 * Turns the preferences into a JSON document and replaces the file on disk with it. The
 * constructor settles the path before loading from it. save() gathers the fields through the
 * record helpers, checks the size, writes and flushes a temporary file, then renames it over the
 * old one, so a failure on the way leaves the previous file in place.
 */
#include "cvn/preferences.h"

#include "cvn/preferences_rates.h"
#include "cvn/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdio>
#include <unistd.h>

namespace cvn {

namespace {

using Json = nlohmann::ordered_json;

const QString kTemporarySuffix = QStringLiteral(".tmp");

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Sorted by code point, which is the byte order of UTF-8.
Json sorted_texts(const QSet<QString>& texts)
{
    // QSet has no fixed order; sorting gives the same text for the same set.
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    for (const QString& text : texts)
        sorted.push_back(utf8(text));
    std::sort(sorted.begin(), sorted.end());
    return Json(sorted);
}

// QMap iterates by key and ordered_json keeps insertion order, so unchanged panes are written in
// the same order each time.
Json pane_records(const QMap<QString, PaneRecord>& panes)
{
    Json object = Json::object();
    for (auto pane = panes.cbegin(); pane != panes.cend(); ++pane) {
        object[utf8(pane.key())] = {
            {"location_id", utf8(pane->location_id)},
            {"backend", utf8(pane->backend)},
            {"root", utf8(pane->root)},
            {"path", utf8(pane->path)},
        };
    }
    return object;
}

Json manual_location_records(const QList<ManualLocation>& locations)
{
    // Made an array explicitly: a default Json is null, so an empty list would otherwise be saved
    // as null instead of [].
    Json list = Json::array();
    for (const ManualLocation& location : locations)
        list.push_back({{"label", utf8(location.label)}, {"root", utf8(location.root)}});
    return list;
}

Json saved_entry_records(const QList<SavedEntry>& entries)
{
    Json list = Json::array();
    for (const SavedEntry& entry : entries)
        list.push_back({{"backend", utf8(entry.backend)}, {"path", utf8(entry.path)}});
    return list;
}

Json last_history_entries(const QStringList& history)
{
    Json list = Json::array();
    // Keeps the end of the list. Three entries over the limit make it start at index 3; a shorter
    // history gives a negative difference, which max() raises to 0.
    for (const QString& entry : history.mid(std::max<qsizetype>(0, history.size() - MAX_TALLYO_HISTORY)))
        list.push_back(utf8(entry));
    return list;
}

// Writes `content` to `path` and flushes it to disk, so the rename that follows
// never publishes a half-written file.
bool write_durably(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The order matters: flush() passes Qt's buffer to the system, and fsync() then forces it to
    // the disk. fsync() alone would miss bytes still held in the buffer.
    const bool written = file.write(content) == content.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    // The error is tested after close() too, and a partial file is removed so that it does not
    // linger beside the target.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}

}  // namespace

// No rate set becomes an empty object, not null.
Json rate_set_record(const std::optional<StoredRateSet>& rate_set)
{
    if (!rate_set)
        return Json::object();
    Json rates = Json::object();
    for (auto rate = rate_set->rates.cbegin(); rate != rate_set->rates.cend(); ++rate)
        rates[utf8(rate.key())] = utf8(rate.value());
    return {{"date", utf8(rate_set->date)}, {"retrieved_at", utf8(rate_set->retrieved_at)}, {"rates", rates}};
}

Preferences::Preferences(const std::optional<QString>& path)
    : path(path ? *path : default_path())
{
    _load();
}

QString Preferences::default_path()
{
    // An empty variable counts as unset.
    const QString configured = qEnvironmentVariable("CVN_PREFERENCES_PATH");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(APP_NAME) + QStringLiteral("/preferences.json");
}

QString Preferences::load_notice() const
{
    // A file that was set aside takes precedence, since its new path is what the user needs to
    // find it.
    if (!set_aside_path_.isEmpty())
        return QStringLiteral("Your preferences could not be read, so Corvane started with its defaults; the old "
                              "file is kept as %1.")
            .arg(set_aside_path_);
    if (keeps_unreadable_file_)
        return QStringLiteral("Your preferences could not be read, so Corvane started with its defaults and will "
                              "not save over %1.")
            .arg(path);
    return {};
}

bool Preferences::save() const
{
    // Saving would replace the unreadable file that load_notice() promises to keep.
    if (keeps_unreadable_file_)
        return false;
    // The keys are written in this order, as ordered_json does not sort them. An unset window size
    // is stored as null.
    const Json document = {
        {"onboarding_completed", completed},
        {"hidden_locations", sorted_texts(hidden)},
        {"removed_locations", sorted_texts(removed_locations)},
        {"color_preset", utf8(color_preset)},
        {"dark_mode", dark_mode},
        {"window_size", window_size ? Json::array({window_size->width(), window_size->height()}) : Json(nullptr)},
        {"window_maximized", window_maximized},
        {"last_panes", pane_records(last_panes)},
        {"offline_backup_root", utf8(offline_backup_root)},
        {"manual_locations", manual_location_records(manual_locations)},
        {"saved_locations", saved_entry_records(saved_locations)},
        {"tallyo_history", last_history_entries(tallyo_history)},
        {"tallyo_weekend", Json(std::vector<int>(tallyo_weekend.begin(), tallyo_weekend.end()))},
        {"tallyo_rates", rate_set_record(tallyo_rates)},
    };
    // Non-ASCII characters are escaped, so "é" takes six bytes and counts as such towards the
    // limit below. Invalid UTF-8 is replaced; the default handler would throw.
    const std::string text = document.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
    // A file the next start would ignore must never replace one it can read.
    if (static_cast<qint64>(text.size()) > MAX_PREFERENCES_BYTES)
        return false;

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString temporary = preferences_temporary_path(path);
    if (!write_durably(temporary, QByteArray::fromStdString(text)))
        return false;
    // rename() replaces an existing target in one step, whereas QFile::rename() refuses to
    // overwrite. The temporary file shares the target's folder, which keeps both on one file
    // system.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Swaps the last extension: "preferences.json" gives "preferences.tmp". ".hidden" has its dot at 0
// and gives ".hidden.tmp". "a.tmp" gives "a.tmp.tmp", because swapping would name the target
// itself, and save() would then truncate the file it means to replace.
QString preferences_temporary_path(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Cut from the path as given, so the folder keeps its trailing slash and a bare file name
    // leaves it empty.
    const QString folder = path.left(path.size() - name.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0 || name.mid(dot) == kTemporarySuffix)
        return folder + name + kTemporarySuffix;
    return folder + name.left(dot) + kTemporarySuffix;
}

}  // namespace cvn
