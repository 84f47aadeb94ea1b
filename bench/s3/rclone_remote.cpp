/*
 * Runs rclone as a child process and waits for it. The remote "bench:" exists only in the child's
 * environment, where rclone reads RCLONE_CONFIG_BENCH_ variables as that remote's settings, so
 * nothing is written to a configuration file.
 */
#include "rclone_remote.h"

#include "bench_tools.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace cvn::bench {

void run_rclone(const S3Target& target, const QString& work, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Loopback only: no proxy, and no machine-wide AWS settings (a CA bundle breaks rclone's transport).
    for (const QString& name : environment.keys()) {
        // Removal comes before the inserts below, which use the same prefix. Looping over keys()
        // is sound while removing, since it returns a separate list.
        if (name.startsWith("AWS_") || name.startsWith("RCLONE_CONFIG_") || name.endsWith("_proxy", Qt::CaseInsensitive))
            environment.remove(name);
    }
    environment.insert("RCLONE_CONFIG", work + "/rclone.conf");
    environment.insert("RCLONE_CONFIG_BENCH_TYPE", "s3");
    environment.insert("RCLONE_CONFIG_BENCH_PROVIDER", "Other");
    environment.insert("RCLONE_CONFIG_BENCH_ENV_AUTH", "false");
    environment.insert("RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", QString::fromStdString(target.key_id));
    environment.insert("RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", QString::fromStdString(target.secret));
    environment.insert("RCLONE_CONFIG_BENCH_ENDPOINT", QString::fromStdString(target.endpoint));
    environment.insert("RCLONE_CONFIG_BENCH_REGION", "us-east-1");
    environment.insert("RCLONE_CONFIG_BENCH_FORCE_PATH_STYLE", "true");
    QProcess process;
    process.setProcessEnvironment(environment);
    // Only the error text is kept, for the failure message. The wait has no time limit, as a large
    // transfer may take long.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start("rclone", arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        fail("rclone " + arguments.join(' ') + " failed: " + QString::fromUtf8(process.readAllStandardError()));
}

}  // namespace cvn::bench
