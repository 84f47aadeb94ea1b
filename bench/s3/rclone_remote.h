// rclone against one loopback S3 server, configured through its environment only.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace cvn::bench {

struct S3Target {
    std::string name;
    std::string endpoint;
    std::string key_id;
    std::string secret;
};

// Runs rclone with the remote "bench:" naming the target; fails the bench
// when rclone fails. `work` holds an empty rclone.conf.
void run_rclone(const S3Target& target, const QString& work, const QStringList& arguments);

}  // namespace cvn::bench
