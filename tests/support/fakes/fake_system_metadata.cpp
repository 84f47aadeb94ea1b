/*
 * Serves registry keys, JSON files and other system facts from maps in memory. add_key() fills two
 * of them, values_ and children_, under the same hive-and-path key that values() and children()
 * look up; unknown keys and paths give empty results.
 */
#include "support/fakes/fake_system_metadata.h"

namespace cvn::test {
namespace {

QString full_key(const QString& hive, const QString& key_path)
{
    return hive + QLatin1Char('\\') + key_path;
}

}  // namespace

FakeSystemMetadata::FakeSystemMetadata(const QMap<QString, QString>& environment)
    : SystemMetadata(Environment(environment))
{
}

void FakeSystemMetadata::add_key(const QString& hive, const QString& key_path, const QMap<QString, QString>& values)
{
    // Adding a key again merges its values, the later one winning for a repeated name.
    values_[full_key(hive, key_path)].insert(values);
    QString child = key_path;
    // For "Software\A\B" this lists B under "Software\A", then A under "Software", and stops there
    // because no separator is left.
    for (qsizetype cut = child.lastIndexOf(QLatin1Char('\\')); cut > 0; cut = child.lastIndexOf(QLatin1Char('\\'))) {
        QStringList& siblings = children_[full_key(hive, child.left(cut))];
        const QString name = child.mid(cut + 1);
        if (!siblings.contains(name)) {
            siblings.append(name);
            siblings.sort();
        }
        child.truncate(cut);
    }
}

QMap<QString, QString> FakeSystemMetadata::values(const QString& hive, const QString& key_path) const
{
    return values_.value(full_key(hive, key_path));
}

QStringList FakeSystemMetadata::children(const QString& hive, const QString& key_path) const
{
    return children_.value(full_key(hive, key_path));
}

QJsonObject FakeSystemMetadata::read_json(const QString& path) const
{
    return json_files.value(path);
}

}  // namespace cvn::test
