// A metadata adapter whose registry, files, user and drives the test writes.
// Filled before it is handed to discovery; read-only afterwards, from any thread.
#pragma once

#include "storage/discovery/system_metadata.h"

#include <QHash>

namespace cvn::test {

class FakeSystemMetadata final : public SystemMetadata {
public:
    explicit FakeSystemMetadata(const QMap<QString, QString>& environment = {});

    // Adds a registry key with its string values, and makes it a subkey of
    // its parent key (and that of its own parent, up to the hive).
    void add_key(const QString& hive, const QString& key_path, const QMap<QString, QString>& values = {});

    QHash<QString, QJsonObject> json_files;  // by path
    QString user_id;
    QStringList drive_roots;
    QHash<QString, VolumeInfo> volumes;  // by drive root

    QMap<QString, QString> values(const QString& hive, const QString& key_path) const override;
    QStringList children(const QString& hive, const QString& key_path) const override;
    QJsonObject read_json(const QString& path) const override;
    QString current_user_id() const override { return user_id; }
    QStringList drives() const override { return drive_roots; }
    VolumeInfo volume(const QString& root) const override { return volumes.value(root); }

private:
    QHash<QString, QMap<QString, QString>> values_;  // by hive + "\" + key path
    QHash<QString, QStringList> children_;
};

}  // namespace cvn::test
