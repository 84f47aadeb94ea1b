/*
 * Keeps the fields in a list that is searched from the front by exact name. Since set replaces a
 * name it finds, no name is held twice and the given order survives changes.
 */
#include "storage/connections/connection_fields.h"

#include <algorithm>

namespace cvn {

ConnectionFields::ConnectionFields(std::initializer_list<QPair<QString, QString>> fields)
{
    // Going through set, a repeated name keeps its first place and takes its last value: a=1, b=2,
    // a=3 becomes a=3, b=2.
    for (const auto& field : fields)
        set(field.first, field.second);
}

bool ConnectionFields::contains(const QString& name) const
{
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto& field) { return field.first == name; });
}

QString ConnectionFields::value(const QString& name) const
{
    for (const auto& field : fields_) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

void ConnectionFields::set(const QString& name, const QString& value)
{
    for (auto& field : fields_) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields_.append({name, value});
}

void ConnectionFields::remove(const QString& name)
{
    fields_.removeIf([&](const auto& field) { return field.first == name; });
}

}  // namespace cvn
