#include "cvn/platform/libreoffice_profile.h"

#include "cvn/platform/system_failure.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>

namespace cvn::platform {
namespace {

// Each key is in the installed schema (share/registry/main.xcd).
// MacroSecurityLevel 3 is "very high": only macros from trusted locations,
// of which a fresh profile has none. Writer's link mode 0 and Calc's 1 both
// mean "never" (the two enumerations differ). Blocking untrusted referer links
// keeps linked images from being fetched.
constexpr char SETTINGS[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
</oor:items>
)";
}  // namespace

void seed_libreoffice_profile(const QString& profile)
{
    const QString user = profile + QStringLiteral("/user");
    if (!QDir().mkpath(user))
        throw SystemFailure::on_path(EACCES, user);
    QSaveFile settings(user + QStringLiteral("/registrymodifications.xcu"));
    // commit() does not see a failed flush of its buffer, so flush first: a
    // profile without these settings must never be used.
    if (!settings.open(QIODevice::WriteOnly) || settings.write(SETTINGS) < 0 || !settings.flush() || !settings.commit())
        throw SystemFailure::on_path(EIO, settings.fileName());
}

}  // namespace cvn::platform
