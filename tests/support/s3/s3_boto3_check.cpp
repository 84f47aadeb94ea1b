/*
 * Runs the Python check script as a child process and waits for it, blocking the caller. A failed
 * start, a timeout and a crash all come back as exit code -1 with text in the output, so callers
 * need to test just one field.
 */
#include "support/s3/s3_boto3_check.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace cvn::test {
namespace {

// Debian's own interpreter: the one first on PATH may lack python3-boto3.
const QString PYTHON = QStringLiteral("/usr/bin/python3");
// Three minutes for the whole script, not for each request.
constexpr int SCRIPT_LIMIT_MS = 180000;

}  // namespace

Boto3CheckResult run_boto3_check(const std::string& endpoint, const std::string& key_id, const std::string& secret,
                                 const std::string& ca_file, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("S3_CHECK_KEY_ID"), QString::fromStdString(key_id));
    environment.insert(QStringLiteral("S3_CHECK_SECRET"), QString::fromStdString(secret));
    // Keeps Python from writing __pycache__ into the source tree, where the script lives.
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all{QStringLiteral(CVN_TESTS_SOURCE_DIR "/support/s3/s3_boto3_check.py"), QStringLiteral("--endpoint"),
                    QString::fromStdString(endpoint)};
    if (!ca_file.empty())
        all << QStringLiteral("--ca") << QString::fromStdString(ca_file);
    process.start(PYTHON, all + arguments);

    Boto3CheckResult result;
    if (!process.waitForStarted()) {
        result.output = PYTHON + " did not start: " + process.errorString();
        return result;
    }
    // After the kill, the second wait lets the process end before its remaining output is read and
    // the QProcess is destroyed.
    if (!process.waitForFinished(SCRIPT_LIMIT_MS)) {
        process.kill();
        process.waitForFinished();
        result.output = QString::fromUtf8(process.readAll()) + "\n(the script did not finish in time)";
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // exitCode() means nothing after a crash, so that case is mapped to -1.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

}  // namespace cvn::test
