// Auto Launch through the desktop's autostart folder: an entry
// "$XDG_CONFIG_HOME/autostart/corvane.desktop" whose Exec starts the program,
// offered only by an installed copy of it.
#pragma once

#include "cvn/platform/auto_launch.h"

#include <QString>
#include <QStringList>

namespace cvn::platform {

// Beside the installed program; the build tree has none, so a development run
// offers no Auto Launch.
inline constexpr char INSTALLED_MARKER[] = "corvane.installed";

class WindowsStartup final : public AutoLaunchBackend {
public:
    struct Options {
        // The development form: its own entry, and a start-up profile that
        // carries the folder variables of this moment into the next start.
        bool isolated = false;
        // Empty: the running program.
        QString executable;
        // Empty: "autostart" in the user's configuration folder, read when used.
        QString autostart_folder;
    };

    WindowsStartup();
    explicit WindowsStartup(Options options);

    // "Corvane", or "Corvane Isolated Development": the entry's Name.
    QString name() const;
    bool isolated() const { return options_.isolated; }
    const QString& executable() const { return options_.executable; }
    QString entry_path() const;

    // The installed program: INSTALLED_MARKER beside the executable.
    bool supported() const override { return supported_; }

    // The Exec value (before the file's escaping) for the executable and, in
    // the isolated form, PROFILE_FLAG. Throws AutoLaunchError for an
    // executable path holding "%" or a control character, which the desktop
    // would not start.
    QString command() const;

    // Whether the entry exists and starts something: false when unsupported,
    // absent, "Hidden=true", turned off by the desktop's switch or without
    // Exec. Throws AutoLaunchError when it exists but cannot be read.
    bool enabled() const override;

    // On: the command is formed first, so a refused path writes nothing; in
    // the isolated form the profile is written next, then the entry (each
    // through a temporary file). Off: the entry is removed, then in the
    // isolated form the profile; what is already gone is no error. Throws
    // AutoLaunchError; a failure after the profile leaves it for the next
    // turn-off to remove.
    void set_enabled(bool on) override;

private:
    QString autostart_folder() const;
    QByteArray entry_bytes() const;

    Options options_;
    bool supported_ = false;
};

}  // namespace cvn::platform
