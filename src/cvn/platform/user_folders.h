// The per-user folders of the Linux build, each read from the environment at
// the moment of the call (the start-up profile and the tests change it).
#pragma once

#include <QString>

namespace cvn::platform {

// $HOME (the user's profile folder).
QString home_folder();

// $XDG_DATA_HOME, else ~/.local/share.
QString data_folder();

// $XDG_CONFIG_HOME, else ~/.config.
QString config_folder();

// $LOCALAPPDATA when set and non-empty, else data_folder(). Holds the local
// trash and saved signatures; never the shared temporary folder, which is
// wiped at boot and readable by others.
QString local_app_data_folder();

// local_app_data_folder() when a variable names it absolutely; empty when none
// does ($LOCALAPPDATA relative, $XDG_DATA_HOME unusable and $HOME unset or
// relative), where the Windows program finds `LOCALAPPDATA` unset.
QString known_local_app_data_folder();

// $APPDATA when set and non-empty, else config_folder().
QString app_data_folder();

}  // namespace cvn::platform
