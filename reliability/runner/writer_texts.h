// The refusals the connection writes give, as the user reads them.
#pragma once

#include <QString>

namespace cvn::reliability {

// Cases compare the whole message, so a change of wording or punctuation in a provider's text must
// be repeated here.
inline const QString DESTINATION_EXISTS =
    QStringLiteral("Destination already exists. Existing files are not overwritten.");
inline const QString LOCATION_EXISTS = QStringLiteral("That location already exists.");
inline const QString DESTINATION_APPEARED =
    QStringLiteral("Destination appeared during upload. The unfinished upload was stopped.");
// Also accepted when a B2-like completion loses its answer, where the outcome may be unknown.
inline const QString COMPLETION_UNCONFIRMED = QStringLiteral(
    "Upload completion could not be confirmed. Keep the local file and inspect the destination before retrying.");
// Close to DESTINATION_EXISTS but a separate text: this one is expected from a refused copy, that
// one from an upload.
inline const QString DESTINATION_TAKEN =
    QStringLiteral("Destination exists. Existing cloud files are not overwritten.");
// The only text accepted when the delete of a copied source is refused.
inline const QString SOURCE_CHANGED =
    QStringLiteral("Source changed during transfer. Remaining source files were retained.");
inline const QString CHANGED_SINCE_OPENED = QStringLiteral(
    "The cloud file changed since it was opened. Save-back stopped; your edited local copy is retained.");
inline const QString CHANGED_DURING_SAVE =
    QStringLiteral("The cloud file changed during saving. Your edited local copy and the backup are retained.");

}  // namespace cvn::reliability
