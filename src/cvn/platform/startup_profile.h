// The start-up profile: folder variables recorded when Auto Launch was turned
// on in the isolated form, put back into the environment at the next start
// before anything reads them.
#pragma once

#include "cvn/errors.h"

#include <QByteArrayList>
#include <QProcessEnvironment>
#include <QString>

#include <array>

namespace cvn::platform {

inline constexpr char PROFILE_FLAG[] = "--startup-profile";
// The variables a profile may hold, in the order it is written.
inline constexpr std::array<const char*, 2> PROFILE_KEYS = {"LOCALAPPDATA", "CVN_PREFERENCES_PATH"};

// A profile that cannot be applied; what() is shown to the user, and the start
// ends with it.
class StartupProfileError : public OperationError {
    using OperationError::OperationError;
};

// "startup-profile-{16 hex}.json" in the folder of `executable` (links
// resolved), the hex digits the start of the SHA-256 of $HOME in UTF-8: one
// file for each user of an installation.
QString profile_file(const QString& executable);

// With PROFILE_FLAG among `arguments`, reads the profile of `executable` and
// puts its values into the environment, then removes the flag's first
// occurrence from `arguments`; without it does nothing. The file must be a
// regular file of this user that no one else may write, holding one JSON
// object of PROFILE_KEYS with absolute paths; every value is checked before
// any is applied. Throws StartupProfileError.
// The arguments are the command line's bytes, which need not be UTF-8.
void restore_startup_profile(QByteArrayList& arguments, const QString& executable);

// The profile's bytes for those of PROFILE_KEYS that are set and non-empty in
// `environment`, as a compact JSON object in that order with ", " and ": "
// between its parts and every character past ASCII escaped:
// {"LOCALAPPDATA": "/home/ann/M\u00fcller"}.
QByteArray profile_bytes(const QProcessEnvironment& environment);

// Writes `bytes` to `path` through a temporary file renamed into place,
// readable and writable by this user alone. Throws StartupProfileError.
void write_startup_profile(const QString& path, const QByteArray& bytes);

}  // namespace cvn::platform
