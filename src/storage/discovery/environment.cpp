/*
 * Copies the variables into a sorted map when built and answers lookups from that copy, so later
 * changes to the process environment are not seen.
 */
#include "storage/discovery/environment.h"

namespace cvn {

Environment::Environment(const QMap<QString, QString>& variables)
    : variables_(variables)
{
}

Environment::Environment(const QProcessEnvironment& environment)
{
    const QStringList names = environment.keys();
    for (const QString& name : names)
        variables_.insert(name, environment.value(name));
}

Environment Environment::system()
{
    return Environment(QProcessEnvironment::systemEnvironment());
}

std::optional<QString> Environment::value(const QString& name) const
{
    if (const auto exact = variables_.constFind(name); exact != variables_.cend())
        return *exact;
    // The scan runs in key order: with "Path" and "pATH" set, "PATH" gives the value of "Path".
    for (auto it = variables_.cbegin(); it != variables_.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return std::nullopt;
}

}  // namespace cvn
