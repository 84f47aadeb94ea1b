// Loading the preferences file: each key is checked on its own, and a missing
// or invalid key keeps its default without affecting the others.
#include "cvn/preferences.h"

#include "cvn/code_points.h"
#include "cvn/decimal_text.h"
#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "cvn/platform/move_aside.h"
#include "cvn/preferences_rates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <set>

namespace cvn {

namespace {

using Json = nlohmann::ordered_json;

// An id of 255 code points is kept, one of 256 is not.
constexpr qsizetype MAX_ID_CHARACTERS = 256;  // exclusive
constexpr qsizetype MAX_HISTORY_ENTRY_CHARACTERS = 500;  // inclusive
// Counted over the members as stored, before unusable ones are left out: a set with 51 members is
// refused even if only 10 of them would be kept.
constexpr std::size_t MAX_RATES = 50;
constexpr qsizetype MAX_RATE_CHARACTERS = 40;  // exclusive
// This and the next limit cut the text instead of refusing it.
constexpr qsizetype RATE_DATE_CHARACTERS = 10;
constexpr qsizetype RATE_RETRIEVED_AT_CHARACTERS = 40;

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// The value must be a string: get_ref throws a type_error for any other kind, so callers test
// is_string() first.
QString text_of(const Json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// The member `key` of an object when it is text.
std::optional<QString> text_member(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return text_of(*found);
}

// A whole number; booleans and fractions (520.0 included) are not.
std::optional<std::int64_t> whole_number(const Json& value)
{
    // Unsigned comes first because is_number_integer() is true for unsigned values too. Read as
    // signed, 18446744073709551615 would turn into -1; here it is refused.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

bool is_short_id(const Json& value)
{
    return value.is_string() && code_point_count(text_of(value)) < MAX_ID_CHARACTERS;
}

// An absolute local path shorter than the limit and without NUL, made absolute
// and normalised.
std::optional<QString> absolute_folder_path(const QString& path)
{
    // The length is that of the text as given, before normalising. A relative path is refused
    // rather than completed, as its meaning would depend on the working directory.
    if (!QDir::isAbsolutePath(path) || code_point_count(path) >= MAX_PATH_CHARACTERS
        || path.contains(QChar(u'\0')))
        return std::nullopt;
    return absolute_normalized_path(path);
}

std::optional<QString> absolute_folder(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return absolute_folder_path(text_of(value));
}

// Only a value that is no array is refused. Unusable members are skipped one by one and duplicates
// merge: ["local", "a", "a", 7] with "local" excluded gives just "a".
std::optional<QSet<QString>> parse_id_set(const Json& value, const QString& excluded = {})
{
    if (!value.is_array())
        return std::nullopt;
    QSet<QString> ids;
    for (const Json& member : value) {
        if (is_short_id(member) && text_of(member) != excluded)
            ids.insert(text_of(member));
    }
    return ids;
}

// The match is exact and case-sensitive, so "Ocean" gives none and the preset stays at its
// default.
std::optional<QString> parse_color_preset(const Json& value)
{
    static const QStringList presets{QStringLiteral("ocean"), QStringLiteral("sunset"), QStringLiteral("forest")};
    if (!value.is_string() || !presets.contains(text_of(value)))
        return std::nullopt;
    return text_of(value);
}

// Numbers and text are not converted: 1 or "true" gives none, which leaves the attribute at its
// default.
std::optional<bool> parse_boolean(const Json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

// Both extents must pass or neither is used: [800, 519] gives none, while [520, 10000] is
// accepted.
std::optional<QSize> parse_window_size(const Json& value)
{
    if (!value.is_array() || value.size() != 2)
        return std::nullopt;
    int extents[2] = {};
    for (std::size_t index = 0; index < 2; ++index) {
        const auto extent = whole_number(value[index]);
        if (!extent || *extent < MIN_WINDOW_EXTENT || *extent > MAX_WINDOW_EXTENT)
            return std::nullopt;
        // The range test above comes before this cast, so narrowing to int cannot change the
        // number.
        extents[index] = static_cast<int>(*extent);
    }
    return QSize(extents[0], extents[1]);
}

// A pane's relative path: no NUL, not rooted, no "." or ".." step, no drive letter.
bool is_safe_pane_path(const QString& path)
{
    if (code_point_count(path) >= MAX_PATH_CHARACTERS || path.contains(QChar(u'\0')))
        return false;
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    // Refuses "C:/x" and "D:x", and with them any name whose second character is a colon.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false;
    // "\" separates steps as well, so "a\..\b" splits into "a", ".." and "b" and is refused. Empty
    // steps pass, and so does an empty path. The replacement works on a copy because replace()
    // edits in place.
    const QStringList components = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return std::none_of(components.begin(), components.end(), [](const QString& component) {
        return component == QLatin1String(".") || component == QLatin1String("..");
    });
}

// All four members must be present and valid; one failure drops the whole record, so a pane is
// never restored from a mix of stored and default values.
std::optional<PaneRecord> parse_pane_record(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto location_id = text_member(value, "location_id");
    const auto backend = text_member(value, "backend");
    const auto root = text_member(value, "root");
    const auto path = text_member(value, "path");
    if (!location_id || location_id->isEmpty() || code_point_count(*location_id) >= MAX_ID_CHARACTERS)
        return std::nullopt;
    if (!backend || (*backend != QLatin1String(LOCAL_BACKEND) && *backend != QLatin1String(CLOUD_BACKEND)))
        return std::nullopt;
    if (!root || root->isEmpty() || code_point_count(*root) >= MAX_PATH_CHARACTERS)
        return std::nullopt;
    if (!path || !is_safe_pane_path(*path))
        return std::nullopt;
    return PaneRecord{*location_id, *backend, *root, *path};
}

// Reads only "left" and "right" and ignores other members. A bad record leaves out its own pane
// and keeps the other, so callers may find one entry, two or none.
std::optional<QMap<QString, PaneRecord>> parse_last_panes(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    QMap<QString, PaneRecord> panes;
    for (const char* pane : {"left", "right"}) {
        const auto found = value.find(pane);
        if (found == value.end())
            continue;
        if (const auto record = parse_pane_record(*found))
            panes.insert(QString::fromLatin1(pane), *record);
    }
    return panes;
}

std::optional<QList<ManualLocation>> parse_manual_locations(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<ManualLocation> locations;
    // The limit counts members looked at, not members kept: of 70 entries the last 6 are ignored
    // even when some of the first 64 are invalid.
    const std::size_t considered = std::min(value.size(), static_cast<std::size_t>(MAX_MANUAL_LOCATIONS));
    for (std::size_t index = 0; index < considered; ++index) {
        const Json& member = value[index];
        if (!member.is_object())
            continue;
        const auto label = text_member(member, "label");
        const auto root = text_member(member, "root");
        if (!label || !root)
            continue;
        // checked_manual_location() reports a bad entry by throwing; catching inside the loop
        // costs only that entry and keeps the rest of the list.
        try {
            locations.append(checked_manual_location(*label, *root));
        } catch (const ValueError&) {
            continue;
        }
    }
    return locations;
}

// The saved entry as the map normalize_saved_entry() expects from outside.
QVariant saved_entry_map(const Json& member)
{
    if (!member.is_object())
        return {};
    // The entry passes from one JSON library to the other as text. The replace handler substitutes
    // invalid UTF-8, where the default one would throw.
    const QByteArray text =
        QByteArray::fromStdString(member.dump(-1, ' ', false, Json::error_handler_t::replace));
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

std::optional<QList<SavedEntry>> parse_saved_locations(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<SavedEntry> entries;
    QSet<QString> keys;
    // Invalid and duplicate entries use up places under this limit too.
    const std::size_t considered = std::min<std::size_t>(value.size(), MAX_SAVED_LOCATIONS);
    for (std::size_t index = 0; index < considered; ++index) {
        try {
            // Entries are compared by the key of their normalised form, and the first of several
            // equal ones wins. A key is recorded only once its entry has passed, so an invalid
            // entry cannot shut out a valid one after it.
            const SavedEntry entry = normalize_saved_entry(saved_entry_map(value[index]));
            const QString key = saved_key(entry);
            if (keys.contains(key))
                continue;
            keys.insert(key);
            entries.append(entry);
        } catch (const ValueError&) {
            continue;
        }
    }
    return entries;
}

std::optional<QStringList> parse_tallyo_history(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList history;
    // Keeps the end of the list: with 130 entries, first is 30 and entries 30 to 129 are looked
    // at. The size test also keeps the unsigned subtraction from wrapping on short lists. Entries
    // dropped below for their length are not made up for with older ones.
    const std::size_t first = value.size() > MAX_TALLYO_HISTORY ? value.size() - MAX_TALLYO_HISTORY : 0;
    for (std::size_t index = first; index < value.size(); ++index) {
        const Json& member = value[index];
        if (member.is_string() && code_point_count(text_of(member)) <= MAX_HISTORY_ENTRY_CHARACTERS)
            history.append(text_of(member));
    }
    return history;
}

std::optional<QList<int>> parse_tallyo_weekend(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    // The set sorts the days and removes duplicates: [6, 5, 5] becomes 5, 6. Unlike in the id
    // lists, one bad day refuses the whole value. An empty array is valid and gives no weekend
    // days.
    std::set<int> days;
    for (const Json& member : value) {
        const auto day = whole_number(member);
        if (!day || *day < 0 || *day > 6)
            return std::nullopt;
        days.insert(static_cast<int>(*day));
    }
    return QList<int>(days.begin(), days.end());
}

// Accepts exactly three ASCII capitals, so "eur" and "EURO" are no codes.
bool is_currency_code(const QString& name)
{
    return name.size() == 3 && std::all_of(name.begin(), name.end(), [](QChar c) {
               return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
           });
}

// What the path holds: no file, a file that cannot be used, or its object.
struct FileContent {
    // True only when a file exists but cannot be used. False together with no object means there
    // was no file, and then nothing is moved aside.
    bool unreadable = false;
    std::optional<Json> object;
};

FileContent read_object(const QString& path)
{
    // A folder at this path is treated like a missing file, since isFile() is false for both.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {true, std::nullopt};
    // One byte past the limit tells an oversized file apart, even one still growing.
    QByteArray content = file.read(MAX_PREFERENCES_BYTES + 1);
    // Exactly 65536 bytes still load; the extra byte read above makes the size 65537 for anything
    // longer. A byte order mark counts towards the limit.
    if (content.size() > MAX_PREFERENCES_BYTES)
        return {true, std::nullopt};
    // Editors that save "UTF-8 with BOM" still write the user's own settings.
    if (content.startsWith(kByteOrderMark))
        content.remove(0, kByteOrderMark.size());
    // With exceptions switched off, a syntax error gives a discarded value instead of throwing. An
    // empty file ends that way too, and valid JSON that is no object, such as a list, is just as
    // unusable.
    Json document = Json::parse(content.constData(), content.constData() + content.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return {true, std::nullopt};
    return {false, std::move(document)};
}

// Assigns `validate(document[key])` to `attribute` when the key is present and valid.
template <typename Attribute, typename Validator>
void take(const Json& document, const char* key, Attribute& attribute, Validator validate)
{
    const auto found = document.find(key);
    if (found == document.end())
        return;
    // A refused value leaves the attribute as the class initialised it, which is how each key gets
    // its default. For window_size and tallyo_rates the assignment fills the optional.
    if (auto value = validate(*found))
        attribute = std::move(*value);
}

}  // namespace

// The root is checked before the label, so when both are bad the caller sees "Invalid root".
ManualLocation checked_manual_location(const QString& label, const QString& root)
{
    const auto folder = absolute_folder_path(root);
    if (!folder)
        throw ValueError(QStringLiteral("Invalid root"));
    // Trimming comes before counting: a label of blanks alone has length 0 and is refused, while
    // 127 characters followed by a space are accepted.
    const QString trimmed = label.trimmed();
    const qsizetype length = code_point_count(trimmed);
    if (length < 1 || length > MAX_MANUAL_LABEL_CHARACTERS)
        throw ValueError(QStringLiteral("Enter a name under 128 characters"));
    return ManualLocation{trimmed, *folder};
}

// The whole set or nothing: one value that is no positive decimal refuses it.
std::optional<StoredRateSet> parse_tallyo_rates(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // The empty object that stands for no set lacks these members, so it gives none and
    // tallyo_rates stays unset.
    const auto date = text_member(value, "date");
    const auto retrieved_at = text_member(value, "retrieved_at");
    const auto rates = value.find("rates");
    if (!date || !retrieved_at || rates == value.end() || !rates->is_object() || rates->size() > MAX_RATES)
        return std::nullopt;
    QMap<QString, QString> retained;
    for (const auto& [name, rate] : rates->items()) {
        const QString code = QString::fromStdString(name);
        // A member with an unusable name, type or length is only left out; past this test, a bad
        // number refuses the whole set.
        if (!is_currency_code(code) || !rate.is_string() || code_point_count(text_of(rate)) >= MAX_RATE_CHARACTERS)
            continue;
        const auto canonical = canonical_decimal_text(text_of(rate));
        if (!canonical || !is_positive_decimal_text(*canonical))
            return std::nullopt;
        retained.insert(code, *canonical);
    }
    // EUR must be there with the canonical rate "1". value() gives an empty string for a missing
    // code, so a set without EUR, or with no rates left, is refused here.
    if (retained.value(QStringLiteral("EUR")) != QLatin1String("1"))
        return std::nullopt;
    // A longer date is cut, not refused: "2025-01-02T10:00" is kept as "2025-01-02".
    return StoredRateSet{left_code_points(*date, RATE_DATE_CHARACTERS),
                         left_code_points(*retrieved_at, RATE_RETRIEVED_AT_CHARACTERS), retained};
}

bool rate_set_loads_back(const StoredRateSet& rate_set)
{
    // Runs the real save and load steps and compares. A refused set is an empty optional, which
    // equals no set; a dropped code, a cut date or a rate rewritten in canonical form also makes
    // the result differ.
    return parse_tallyo_rates(rate_set_record(rate_set)) == rate_set;
}

void Preferences::_load()
{
    const FileContent content = read_object(path);
    // An unreadable file is moved before the early return below, because its content never carries
    // an object.
    if (content.unreadable)
        _set_aside_unreadable_file();
    if (!content.object)
        return;
    const Json& file = *content.object;
    // Testing is_boolean() first keeps get() from throwing; any other kind of value counts as
    // false.
    take(file, "onboarding_completed", completed,
         [](const Json& value) -> std::optional<bool> { return value.is_boolean() && value.get<bool>(); });
    take(file, "hidden_locations", hidden, [](const Json& value) { return parse_id_set(value); });
    // "local" is filtered out here, so a file that lists it cannot mark it as removed.
    take(file, "removed_locations", removed_locations,
         [](const Json& value) { return parse_id_set(value, QStringLiteral("local")); });
    take(file, "color_preset", color_preset, parse_color_preset);
    take(file, "dark_mode", dark_mode, parse_boolean);
    take(file, "window_size", window_size, parse_window_size);
    take(file, "window_maximized", window_maximized, parse_boolean);
    take(file, "last_panes", last_panes, parse_last_panes);
    take(file, "offline_backup_root", offline_backup_root, absolute_folder);
    take(file, "manual_locations", manual_locations, parse_manual_locations);
    take(file, "saved_locations", saved_locations, parse_saved_locations);
    take(file, "tallyo_history", tallyo_history, parse_tallyo_history);
    take(file, "tallyo_weekend", tallyo_weekend, parse_tallyo_weekend);
    take(file, "tallyo_rates", tallyo_rates, parse_tallyo_rates);
}

void Preferences::_set_aside_unreadable_file()
{
    set_aside_path_ = platform::move_aside(path, QStringLiteral("unreadable"), QDateTime::currentDateTimeUtc());
    // An empty result means the file is still in place; the flag then makes save() refuse, so the
    // file is not overwritten.
    keeps_unreadable_file_ = set_aside_path_.isEmpty();
}

}  // namespace cvn
