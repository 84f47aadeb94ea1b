// A fresh LibreOffice user profile for one export, so that no setting of the
// user's own profile (macros allowed, links updated) applies, and two exports
// never share a profile's lock.
#pragma once

#include <QString>

namespace cvn::platform {

// Writes the profile's settings into the empty folder `profile`: macros
// never run and links are never updated or fetched. Throws SystemFailure.
void seed_libreoffice_profile(const QString& profile);

}  // namespace cvn::platform
