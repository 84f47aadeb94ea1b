#include "storage/connections/oauth/private/json_fields.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/request_json.h"

#include <cmath>

namespace cvn {
namespace {

[[noreturn]] void untrusted_answer()
{
    throw ConnectionError(QString::fromLatin1(OAUTH_UNREACHABLE));
}

// 2^53: past it a JSON number no longer holds every whole value.
constexpr double LARGEST_EXACT_SIZE = 9007199254740992.0;

}  // namespace

QJsonObject object_in(const QJsonValue& value)
{
    if (!value.isObject())
        untrusted_answer();
    return value.toObject();
}

std::optional<QJsonArray> array_field(const QJsonObject& object, const QString& name)
{
    const auto value = object.constFind(name);
    if (value == object.constEnd())
        return std::nullopt;
    if (!value->isArray())
        untrusted_answer();
    return value->toArray();
}

std::optional<QString> text_field(const QJsonObject& object, const QString& name)
{
    const auto value = object.constFind(name);
    if (value == object.constEnd())
        return std::nullopt;
    if (!value->isString())
        untrusted_answer();
    return value->toString();
}

std::optional<bool> flag_field(const QJsonObject& object, const QString& name)
{
    const auto value = object.constFind(name);
    if (value == object.constEnd())
        return std::nullopt;
    if (!value->isBool())
        untrusted_answer();
    return value->toBool();
}

std::optional<qint64> size_field(const QJsonObject& object, const QString& name, bool digits_too)
{
    const auto value = object.constFind(name);
    if (value == object.constEnd())
        return std::nullopt;
    if (value->isDouble()) {
        const double number = value->toDouble();
        if (number < 0 || number > LARGEST_EXACT_SIZE || std::floor(number) != number)
            untrusted_answer();
        return qint64(number);
    }
    if (digits_too && value->isString()) {
        bool ok = false;
        const QString text = value->toString();
        const qint64 size = text.toLongLong(&ok);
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
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

}  // namespace cvn
