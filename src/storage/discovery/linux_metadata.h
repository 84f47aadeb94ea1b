// The system as discovery sees it on Linux: no registry, the user id from
// getuid(), the drives from the kernel's mount table.
#pragma once

#include "cvn/platform/mount_table.h"
#include "storage/discovery/system_metadata.h"

#include <memory>

namespace cvn {

class LinuxMetadata final : public SystemMetadata {
public:
    // `mount_table_path` names the mountinfo file that drives() reads (tests
    // hand in their own table).
    explicit LinuxMetadata(Environment env,
                           QString mount_table_path = QLatin1String(platform::MOUNT_TABLE_PATH));

    // An adapter on the process environment of the moment.
    static std::shared_ptr<const SystemMetadata> current();

    QMap<QString, QString> values(const QString& hive, const QString& key_path) const override;
    QStringList children(const QString& hive, const QString& key_path) const override;
    QJsonObject read_json(const QString& path) const override;
    QString current_user_id() const override;
    QStringList drives() const override;
    VolumeInfo volume(const QString& root) const override;

private:
    const QString mount_table_path_;
};

}  // namespace cvn
