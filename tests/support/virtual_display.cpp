/*
 * Starts the current executable again under xvfb-run for one test function and returns its verdict
 * and output. on_x_display() tells the child from the parent: a test function can start the child
 * when it is false and do the real work when it is true. Without such a check the child would
 * start a child of its own.
 */
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace cvn::test {

bool on_x_display()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

ChildRun run_under_virtual_display(const QString& test_function, int timeout_ms)
{
    const QString xvfb_run = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb_run.isEmpty())
        return {false, QStringLiteral("xvfb-run is missing (package xvfb)")};
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of the parent's environment, including the sandbox paths; only
    // the platform and the sanitizer options are set anew.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // libxkbcommon-x11 hands strndup buffers that are not NUL-terminated, with
    // their length: correct, but the strict string check reports it.
    QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    sanitizer.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer);
    child.setProcessEnvironment(environment);
    // Errors and normal output share one stream, so a single readAll() returns both in order.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // With -a, xvfb-run picks a free display number, so parallel runs do not collide; -s passes
    // the screen size to the server.
    child.start(xvfb_run, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                           QCoreApplication::applicationFilePath(), test_function});
    if (!child.waitForFinished(timeout_ms)) {
        // xvfb-run stops its X server when it is asked to end, not when killed.
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished();
        }
        return {false, QStringLiteral("the run under Xvfb did not finish: ") + QString::fromLocal8Bit(child.readAll())};
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The exit code means something only after a normal exit, so a crash is ruled out as well.
    return {child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output};
}

}  // namespace cvn::test
