// Texts whose Windows wording names something the Linux build does not have.
// Only the words that would be untrue here are replaced; keeping them together
// lets the Windows wording come back in one place.
#pragma once

#include <QString>

namespace cvn::platform {

// Tooltip of the Auto Launch switch where autostart is not offered.
inline QString auto_launch_unsupported_tooltip()
{
    return QStringLiteral("Auto Launch opens Corvane when you log in.");
}

// Tooltip of the disabled Auto Launch switch when the autostart entry cannot be read.
inline QString auto_launch_read_failed(const QString& error)
{
    return QStringLiteral("Cannot read autostart setting: %1").arg(error);
}

// Warning text when turning Auto Launch on or off failed.
inline QString auto_launch_write_failed(const QString& error)
{
    return QStringLiteral("Could not update autostart: %1").arg(error);
}

// Refusal of a build that cannot register itself for autostart.
inline QString auto_launch_not_in_this_build()
{
    return QStringLiteral("Start at login is available in the installed build.");
}

// Refusal of a program path the desktop would not start from its autostart entry.
inline QString auto_launch_path_refused(const QString& program)
{
    return QStringLiteral("Start at login needs a program path without \"%\" or control characters: %1").arg(program);
}

// "Local (C:)": the local drive in selectors and dialogs.
inline constexpr char LOCAL_DRIVE_TEXT[] = "Local (/)";

// "Full local path or network share (\\server\share):": what a user-added folder
// asks for; a share is reached through the folder it is mounted on.
inline constexpr char ADD_FOLDER_PATH_PROMPT[] = "Full local path or mounted network share (/mnt/share):";

// Auto Launch caption and switch ("… when you sign into Windows …").
inline constexpr char AUTO_LAUNCH_CAPTION_TOOLTIP[] =
    "Automatically open Corvane when you log in, including after a restart. Turn off to launch the "
    "app manually.";
inline constexpr char AUTO_LAUNCH_SWITCH_TOOLTIP[] =
    "Open Corvane automatically when you log in, including after a restart";

// "Microsoft {App} is required for Office PDF export."
inline QString office_application_required(const QString& application)
{
    return QStringLiteral("LibreOffice %1 is required for Office PDF export.").arg(application);
}

// "Microsoft {App} did not create a PDF. …"
inline QString office_created_no_pdf(const QString& application)
{
    return QStringLiteral("LibreOffice %1 did not create a PDF. Check that it can open this file and export to PDF.")
        .arg(application);
}

// "Microsoft Office PDF export failed": a failed export that said nothing.
inline constexpr char OFFICE_EXPORT_FAILED[] = "LibreOffice PDF export failed";

// "Microsoft {app} is required to open this document in Folivo."
inline QString office_application_required_in_folivo(const QString& application)
{
    return QStringLiteral("LibreOffice %1 is required to open this document in Folivo.").arg(application);
}

// The time-out of one Office export.
inline QString office_export_timed_out(int seconds)
{
    return QStringLiteral("LibreOffice PDF export timed out after %1 seconds.").arg(seconds);
}

// Shiftly's preview of an Office file while it renders, and when it failed.
inline constexpr char OFFICE_PREVIEW_RENDERING[] = "Rendering document pages with LibreOffice…";
inline constexpr char OFFICE_PREVIEW_UNAVAILABLE[] =
    "Office preview unavailable. Corvane could not render this file with LibreOffice.";

// "Windows could not unlock cloud credentials …": a secret that did not seal or open.
inline constexpr char PROTECT_NOT_UNLOCKED[] =
    "Corvane could not unlock cloud credentials for this user/profile. Reconnect.";
// "… requires Windows current-user protection.": the private key cannot be made or is unsafe.
inline constexpr char PROTECT_NO_PRIVATE_KEY[] = "Cloud credential storage requires a private per-user key.";

// Saved signatures ("… Windows user protection.", "Windows could not …",
// "… for this Windows user."): the private key cannot be made or is unsafe,
// a signature did not seal, one did not open, one was stored.
inline constexpr char SIGNATURE_NO_PRIVATE_KEY[] = "Saved signatures require a private per-user key.";
inline constexpr char SIGNATURE_NOT_PROTECTED[] = "Corvane could not protect this signature. Nothing was saved.";
inline constexpr char SIGNATURE_NOT_UNLOCKED[] = "Corvane could not unlock this signature.";
inline constexpr char SIGNATURE_SAVED[] = "Signature saved securely for this user.";

// "Windows could not write to the local destination. …"
inline constexpr char LOCAL_DESTINATION_NOT_WRITABLE[] =
    "Corvane could not write to the local destination. It may be read-only, locked or restricted. Choose a "
    "writable folder and try again.";

// The connection dialog's help: "Credentials stay in this Windows profile."
inline constexpr char CONNECTION_CREDENTIALS_STAY[] = "Credentials stay in this user profile.";
// "Windows logical drive": where discovery found a drive.
inline constexpr char DRIVE_DISCOVERY_SOURCE[] = "Mounted file system";

}  // namespace cvn::platform
