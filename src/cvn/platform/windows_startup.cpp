/*
 * Turns auto launch on and off by writing or removing a desktop entry, and reads that entry back
 * to tell its state. The constructor settles the executable and looks for the installed marker
 * once; enabled() and set_enabled() both go by that result. Paths and entry text are worked out
 * from the options on each call, and failures of the entry's file operations surface as
 * AutoLaunchError.
 */
#include "cvn/platform/windows_startup.h"

#include "cvn/platform/bounded_read.h"
#include "cvn/platform/desktop_entry.h"
#include "cvn/platform/executable_folder.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/platform/startup_profile.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

constexpr char ENTRY_FILE[] = "corvane.desktop";
constexpr char ISOLATED_ENTRY_FILE[] = "corvane-isolated-development.desktop";
// Rendered by the build beside the program's other artwork; launchers take a
// PNG where they would not take the window's ICO.
constexpr char ENTRY_ICON[] = "assets/branding/cvn-app.png";
// An entry is a few hundred bytes; a huge file is not ours to parse.
constexpr qint64 MAX_ENTRY_BYTES = 1024 * 1024;

// Follows symbolic links, so a program started through a link still finds the marker and icon
// beside the real file. canonicalFilePath() is empty for a file that does not exist; the absolute
// path then stands in.
QString program_folder(const QString& executable)
{
    const QFileInfo program(executable);
    const QString resolved = program.canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? program.absoluteFilePath() : resolved).absolutePath();
}

// GLib skips an entry whose program path holds "%" (it reads a field code),
// and a control character cannot stand in the file's one-line value.
bool startable_path(const QString& path)
{
    for (const QChar c : path) {
        if (c == u'%' || c.category() == QChar::Other_Control)
            return false;
    }
    return !path.isEmpty();
}

// ENOTDIR means that a parent in the path is not a folder, so nothing can exist at the path
// either.
bool is_absent(int error_number)
{
    return error_number == ENOENT || error_number == ENOTDIR;
}

AutoLaunchError failure_on(const QString& path, int error_number)
{
    return AutoLaunchError(SystemFailure::on_path(error_number, path).message());
}

// Opened without waiting and read only when a regular file: a pipe in its
// place must not hold the window's start.
QByteArray read_entry(const QString& path, bool& absent)
{
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // errno is read straight after the open, before another call can overwrite it. `absent`
    // separates a missing entry from an empty one, as both return empty bytes.
    absent = !file.valid() && is_absent(errno);
    if (absent)
        return {};
    if (!file.valid())
        throw failure_on(path, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw failure_on(path, errno);
    // fstat() succeeded, so errno says nothing useful here; the code is chosen to describe what
    // stands in the entry's place.
    if (!S_ISREG(status.st_mode))
        throw failure_on(path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    const BoundedRead read = read_to_end(file.get(), MAX_ENTRY_BYTES);
    if (read.error != 0)
        throw failure_on(path, read.error);
    if (read.too_large)
        throw failure_on(path, EFBIG);
    return read.bytes;
}

// unlink() removes a symbolic link itself and leaves its target alone.
void remove_if_present(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && !is_absent(errno))
        throw failure_on(path, errno);
}

}  // namespace

WindowsStartup::WindowsStartup() : WindowsStartup(Options{}) {}

WindowsStartup::WindowsStartup(Options options) : options_(std::move(options))
{
    if (options_.executable.isEmpty())
        options_.executable = executable_path();
    // Tested once per object: a marker added or removed later is not noticed by this one.
    supported_ = !options_.executable.isEmpty() &&
                 QFileInfo::exists(program_folder(options_.executable) + u'/' + QLatin1String(INSTALLED_MARKER));
}

QString WindowsStartup::name() const
{
    return options_.isolated ? QStringLiteral("Corvane Isolated Development") : QStringLiteral("Corvane");
}

QString WindowsStartup::autostart_folder() const
{
    if (!options_.autostart_folder.isEmpty())
        return options_.autostart_folder;
    return config_folder() + QStringLiteral("/autostart");
}

QString WindowsStartup::entry_path() const
{
    // Separate file names let the isolated and the ordinary form be switched without touching each
    // other's entry.
    return autostart_folder() + u'/' + QLatin1String(options_.isolated ? ISOLATED_ENTRY_FILE : ENTRY_FILE);
}

QString WindowsStartup::command() const
{
    if (!startable_path(options_.executable))
        throw AutoLaunchError(auto_launch_path_refused(options_.executable));
    QStringList arguments{options_.executable};
    if (options_.isolated)
        arguments.append(QLatin1String(PROFILE_FLAG));
    return exec_line(arguments);
}

QByteArray WindowsStartup::entry_bytes() const
{
    const QString icon = program_folder(options_.executable) + u'/' + QLatin1String(ENTRY_ICON);
    // The three values go in through one arg() call, which substitutes in a single pass. With
    // chained calls, a "%3" inside an earlier value would be taken for a placeholder.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.4\n"
                                        "Name=%1\n"
                                        "Comment=Opens Corvane when you log in\n"
                                        "Exec=%2\n"
                                        "Icon=%3\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escaped_value(name()), escaped_value(command()), escaped_value(icon));
    return text.toUtf8();
}

bool WindowsStartup::enabled() const
{
    if (!supported_)
        return false;
    bool absent = false;
    const QByteArray entry = read_entry(entry_path(), absent);
    if (absent)
        return false;
    // A missing key gives an empty optional, which equals neither literal, so an entry without
    // these two keys goes on to the Exec test.
    if (desktop_entry_value(entry, QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    if (desktop_entry_value(entry, QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return false;
    return !desktop_entry_value(entry, QStringLiteral("Exec")).value_or(QString()).isEmpty();
}

void WindowsStartup::set_enabled(bool on)
{
    // This holds for turning off as well: an unsupported copy leaves an existing entry alone.
    if (!supported_)
        throw AutoLaunchError(auto_launch_not_in_this_build());
    const QString profile = profile_file(options_.executable);
    if (!on) {
        // The entry goes first, so if removing the profile fails, no entry is left that would
        // start the program with PROFILE_FLAG and no profile.
        remove_if_present(entry_path());
        if (options_.isolated)
            remove_if_present(profile);
        return;
    }
    const QByteArray entry = entry_bytes();
    if (options_.isolated) {
        try {
            // Written before the entry whose command asks for it. If this fails, the function
            // leaves with any earlier entry unchanged.
            write_startup_profile(profile, profile_bytes(QProcessEnvironment::systemEnvironment()));
        } catch (const StartupProfileError& error) {
            // Callers then have one exception type to catch for both files.
            throw AutoLaunchError(error.message());
        }
    }
    const QString folder = autostart_folder();
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw AutoLaunchError(QStringLiteral("Cannot create the autostart folder %1").arg(folder));
    QSaveFile file(entry_path());
    // QSaveFile replaces the entry only in commit(). When a step before it fails, the later ones
    // are skipped and the old entry stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit())
        throw AutoLaunchError(QStringLiteral("Cannot write %1: %2").arg(entry_path(), file.errorString()));
}

}  // namespace cvn::platform
