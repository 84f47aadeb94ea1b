/*
 * Converts the stored connection list between JSON text and entries. Reading judges each array
 * element by itself: an element with an unknown provider, a bad id or an unexpected field is left
 * out, and the rest still load. Writing builds the text by hand, which keeps the settings in their
 * own order where a QJsonObject would sort them by key.
 */
#include "storage/connections/connection_table.h"

#include "storage/connections/connection_kinds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace cvn {
namespace {

const QString ID = QStringLiteral("id");
const QString SECRET_REF = QStringLiteral("secret_ref");
const QString DISCONNECTED = QStringLiteral("disconnected");

bool is_uuid(const QJsonValue& value)
{
    // The all-zero UUID parses but counts as null, so it is refused like malformed text.
    return value.isString() && !QUuid::fromString(value.toString()).isNull();
}

std::optional<ConnectionEntry> parse_entry(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    if (find_connection_kind(object.value(QStringLiteral("provider")).toString()) == nullptr
        || !is_uuid(object.value(ID)) || !is_uuid(object.value(SECRET_REF)))
        return std::nullopt;
    ConnectionEntry entry;
    // An unknown name, or a setting that is not a string, drops the whole entry. A `disconnected`
    // value that is not a boolean reads as false.
    for (auto field = object.begin(); field != object.end(); ++field) {
        const QString& name = field.key();
        if (name == ID || name == SECRET_REF)
            continue;
        if (name == DISCONNECTED)
            entry.disconnected = field.value().toBool(false);
        else if (is_metadata_field(name) && field.value().isString())
            entry.settings.set(name, field.value().toString());
        else
            return std::nullopt;
    }
    // The OAuth drives take no writes, whatever a table written elsewhere says.
    if (!is_object_kind(entry.provider()) && entry.settings.contains(QStringLiteral("access_mode")))
        entry.settings.set(QStringLiteral("access_mode"), QStringLiteral("read_only"));
    entry.id = object.value(ID).toString();
    entry.secret_ref = object.value(SECRET_REF).toString();
    return entry;
}

// A JSON string with every character outside printable ASCII escaped.
QByteArray json_string(const QString& text)
{
    QByteArray out("\"");
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == u'"' || code == u'\\') {
            out += '\\';
            out += char(code);
        } else if (code == u'\n') {
            out += "\\n";
        } else if (code == u'\t') {
            out += "\\t";
        } else if (code == u'\r') {
            out += "\\r";
        } else if (code < 0x20 || code > 0x7e) {
            out += "\\u" + QByteArray::number(code, 16).rightJustified(4, '0');
        } else {
            out += char(code);
        }
    }
    return out + '"';
}

QByteArray member(const QString& name, const QByteArray& value)
{
    return "    " + json_string(name) + ": " + value;
}

}  // namespace

QList<ConnectionEntry> parse_connection_table(const QByteArray& document)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    QList<ConnectionEntry> entries;
    if (!parsed.isArray())
        return entries;
    for (const QJsonValue& element : parsed.array()) {
        if (auto entry = parse_entry(element))
            entries.append(std::move(*entry));
    }
    return entries;
}

QByteArray connection_table_text(const QList<ConnectionEntry>& entries)
{
    if (entries.isEmpty())
        return "[]";
    QList<QByteArray> objects;
    for (const ConnectionEntry& entry : entries) {
        QList<QByteArray> members;
        for (const auto& [name, value] : entry.settings.fields())
            members << member(name, json_string(value));
        members << member(ID, json_string(entry.id)) << member(SECRET_REF, json_string(entry.secret_ref));
        // Written only when true; parse_entry() leaves the flag at its default when the member is
        // absent.
        if (entry.disconnected)
            members << member(DISCONNECTED, "true");
        objects << "  {\n" + members.join(",\n") + "\n  }";
    }
    return "[\n" + objects.join(",\n") + "\n]";
}

}  // namespace cvn
