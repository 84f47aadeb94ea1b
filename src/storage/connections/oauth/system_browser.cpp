#include "storage/connections/oauth/system_browser.h"

#include "storage/connections/connection_error.h"

#include <QProcess>

#include <future>
#include <memory>
#include <thread>

namespace cvn {
namespace {

// Runs xdg-open on the calling thread and tells `opened` how it went within
// the grace. A QProcess kills its program when destroyed, so one still
// running is waited for here, on a thread of its own, until it ends.
void run_opener(const QString& url, std::promise<bool>& opened)
{
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    process.setArguments({url});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    const int grace = int(BROWSER_START_GRACE.count());
    if (!process.waitForStarted(grace)) {
        opened.set_value(false);
        return;
    }
    if (process.waitForFinished(grace)) {
        opened.set_value(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
        return;
    }
    opened.set_value(true);
    process.waitForFinished(-1);
}

}  // namespace

void open_in_system_browser(const QString& url)
{
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = opened->get_future();
    std::thread([url, opened] { run_opener(url, *opened); }).detach();
    if (!outcome.get())
        throw ConnectionError(QString::fromLatin1(BROWSER_UNAVAILABLE));
}

}  // namespace cvn
