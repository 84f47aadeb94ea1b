// Reading an OAuth service's JSON answer by the types it promises: a field of
// another type is an answer this program cannot trust, never a guess.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace cvn {

// Each throws ConnectionError with OAUTH_UNREACHABLE when the field is there
// with another type (or, for `object_in`, when the value is no object).
QJsonObject object_in(const QJsonValue& value);
std::optional<QJsonArray> array_field(const QJsonObject& object, const QString& name);
std::optional<QString> text_field(const QJsonObject& object, const QString& name);
std::optional<bool> flag_field(const QJsonObject& object, const QString& name);
// A whole, non-negative JSON number; with `digits_too` also a text of digits
// (the Drive API sends 64-bit numbers as texts).
std::optional<qint64> size_field(const QJsonObject& object, const QString& name, bool digits_too = false);

// The array, which must be there.
QJsonArray required_array(const QJsonObject& object, const QString& name);
// The service's own time text, "-" when absent.
QString time_field(const QJsonObject& object, const QString& name);

}  // namespace cvn
