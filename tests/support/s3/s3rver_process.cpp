/*
 * Runs s3rver under node as a child process for as long as an S3rverProcess lives. The constructor
 * checks what it needs, starts the launcher with a temporary directory and the bucket names, and
 * waits for a line "listening <port>" on its standard output. That port is what endpoint() and
 * port() report. Failures after the launch stop the child before throwing, because the destructor
 * does not run for an object whose constructor threw.
 */
#include "support/s3/s3rver_process.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace cvn::test {
namespace {

constexpr int START_LIMIT_MS = 30000;
constexpr int STOP_LIMIT_MS = 5000;

QString package_folder()
{
    return QStringLiteral(CVN_TESTS_SOURCE_DIR "/support/s3/s3rver");
}

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(("s3rver could not start: " + reason).toStdString());
}

}  // namespace

// Members are destroyed in reverse order, so the process object goes before the directory its
// child writes to.
struct S3rverProcess::Members {
    QTemporaryDir directory{QDir::tempPath() + "/cvn-s3rver-XXXXXX"};
    QProcess process;
    int port = 0;

    void stop();
};

S3rverProcess::S3rverProcess(const std::vector<std::string>& buckets)
    : m_(std::make_unique<Members>())
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        fail(QStringLiteral("node is not on PATH (scripts/install-deps installs it)"));
    if (!QFileInfo::exists(package_folder() + "/node_modules/s3rver/package.json"))
        fail("the npm package is missing in " + package_folder() + " (scripts/install-deps runs npm ci there)");
    if (!m_->directory.isValid())
        fail(QStringLiteral("cannot create its directory"));

    // s3rver ciphers its continuation tokens with an algorithm that OpenSSL 3 keeps
    // in its legacy provider; without it every listing past one page fails with 500.
    QStringList arguments{QStringLiteral("--openssl-legacy-provider"), package_folder() + "/launcher.js",
                          m_->directory.path()};
    for (const auto& bucket : buckets)
        arguments << QString::fromStdString(bucket);

    QProcess& process = m_->process;
    process.setProgram(node);
    process.setArguments(arguments);
    process.setWorkingDirectory(package_folder());
    // Its own process group, so that stopping it reaches anything node spawned.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(START_LIMIT_MS))
        fail("node did not run: " + process.errorString());

    // A second full allowance: the wait for node to start does not count against the wait for the
    // port line.
    const QDeadlineTimer deadline(START_LIMIT_MS);
    QByteArray output;
    while (!output.contains('\n')) {
        if (process.state() != QProcess::Running || deadline.hasExpired()) {
            const QString detail = QString::fromUtf8(process.readAllStandardError()).trimmed();
            m_->stop();
            fail(detail.isEmpty() ? QStringLiteral("it did not report its port in time") : detail);
        }
        // Waits in short slices so that an exit of node or the deadline is noticed within about
        // 100 ms.
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    bool number = false;
    // "listening " is 10 characters long, so "listening 4568" leaves "4568" for toInt.
    m_->port = line.startsWith("listening ") ? line.mid(10).toInt(&number) : 0;
    if (!number || m_->port <= 0) {
        m_->stop();
        fail("unexpected output: " + QString::fromUtf8(line));
    }
}

S3rverProcess::~S3rverProcess()
{
    m_->stop();
}

void S3rverProcess::Members::stop()
{
    // Without a running child processId() is 0, and kill with 0 would signal the test's own
    // process group.
    if (process.state() == QProcess::NotRunning)
        return;
    // setpgid(0, 0) made the child's pid its group id, and a negative pid addresses the whole
    // group. It is kept here because processId() is 0 again once the child has finished, while
    // SIGKILL may still need it.
    const auto group = static_cast<pid_t>(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(STOP_LIMIT_MS)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(STOP_LIMIT_MS);
    }
}

std::string S3rverProcess::endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(m_->port);
}

int S3rverProcess::port() const
{
    return m_->port;
}

std::string S3rverProcess::directory() const
{
    return m_->directory.path().toStdString();
}

// Turns the constructor's exception into a null result, so a test can report the reason; `failure`
// is left untouched on success.
std::unique_ptr<S3rverProcess> started_s3rver(const std::vector<std::string>& buckets, std::string& failure)
{
    try {
        return std::make_unique<S3rverProcess>(buckets);
    } catch (const std::exception& error) {
        failure = std::string("s3rver did not start: ") + error.what();
        return nullptr;
    }
}

}  // namespace cvn::test
