/*
 * Reads single fields out of a service's JSON answers and refuses what has the wrong shape. The
 * optional readers keep two cases apart: an absent field gives nullopt, a field of another type
 * throws. Most go through typed_field, which makes that distinction once; size_field does its own
 * because it accepts two types. required_array and time_field add their own answer for an absent
 * field.
 */
#include "storage/connections/oauth/private/json_fields.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/request_json.h"

#include <cmath>
#include <functional>
#include <type_traits>

namespace cvn {
namespace {

[[noreturn]] void untrusted_answer()
{
    throw ConnectionError(QString::fromLatin1(OAUTH_UNREACHABLE));
}

// 2^53: past it a JSON number no longer holds every whole value.
constexpr double LARGEST_EXACT_SIZE = 9007199254740992.0;

std::optional<QJsonValue> field_value(const QJsonObject& object, const QString& name)
{
    const auto value = object.constFind(name);
    if (value == object.constEnd())
        return std::nullopt;
    return QJsonValue(*value);
}

// The field as `read` gives it, when it is there with the type `is_type` asks for.
template <typename Read>
auto typed_field(const QJsonObject& object, const QString& name, bool (QJsonValue::*is_type)() const, Read read)
    -> std::optional<std::invoke_result_t<Read, const QJsonValue&>>
{
    const std::optional<QJsonValue> value = field_value(object, name);
    if (!value)
        return std::nullopt;
    // A JSON null is present but of the wrong type, so it throws and does not count as absent.
    if (!std::invoke(is_type, *value))
        untrusted_answer();
    return read(*value);
}

}  // namespace

QJsonObject object_in(const QJsonValue& value)
{
    if (!value.isObject())
        untrusted_answer();
    return value.toObject();
}

std::optional<QJsonArray> array_field(const QJsonObject& object, const QString& name)
{
    return typed_field(object, name, &QJsonValue::isArray, [](const QJsonValue& value) { return value.toArray(); });
}

std::optional<QString> text_field(const QJsonObject& object, const QString& name)
{
    return typed_field(object, name, &QJsonValue::isString, [](const QJsonValue& value) { return value.toString(); });
}

std::optional<bool> flag_field(const QJsonObject& object, const QString& name)
{
    return typed_field(object, name, &QJsonValue::isBool, [](const QJsonValue& value) { return value.toBool(); });
}

// With digits_too, 1024 and "1024" both give 1024; without it the string throws.
std::optional<qint64> size_field(const QJsonObject& object, const QString& name, bool digits_too)
{
    const std::optional<QJsonValue> value = field_value(object, name);
    if (!value)
        return std::nullopt;
    if (value->isDouble()) {
        const double number = value->toDouble();
        // Negative, fractional and too large numbers are refused before the cast, which would cut
        // 1.5 to 1 and is undefined beyond the range of qint64.
        if (number < 0 || number > LARGEST_EXACT_SIZE || std::floor(number) != number)
            untrusted_answer();
        return qint64(number);
    }
    if (digits_too && value->isString()) {
        bool ok = false;
        const QString text = value->toString();
        const qint64 size = text.toLongLong(&ok);
        // toLongLong accepts a leading plus or space, so those are ruled out separately.
        if (ok && size >= 0 && !text.startsWith(u'+') && !text.startsWith(u' '))
            return size;
    }
    untrusted_answer();
}

QJsonArray required_array(const QJsonObject& object, const QString& name)
{
    std::optional<QJsonArray> array = array_field(object, name);
    if (!array)
        untrusted_answer();
    return *array;
}

QString time_field(const QJsonObject& object, const QString& name)
{
    const std::optional<QString> text = text_field(object, name);
    // An empty time is shown like a missing one; other text is passed on without being parsed.
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

}  // namespace cvn
