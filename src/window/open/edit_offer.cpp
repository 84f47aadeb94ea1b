/*
 * Settles how a cloud file is to open, before any download begins. The access mode is tested
 * first, then the provider, and only a connection that passes both leads to the question.
 */
#include "window/open/edit_offer.h"

#include "cvn/ui/prompts.h"

namespace cvn {
namespace {

const QString EDIT_TITLE = QStringLiteral("Open cloud file for editing");
const QString EDIT_QUESTION = QStringLiteral(
    "Enable automatic save-back for this file? Saving in its editor (Ctrl + S or Save) will update the same cloud "
    "file while Corvane stays open. A previous-content copy is kept in .wayfold-history. Conflicting changes stop "
    "saving. Wait for “Saved to cloud” before closing Corvane. Choose No to open a local copy only.");
const QString LOCAL_COPY_TITLE = QStringLiteral("Open local copy");
const QString LOCAL_COPY_NOTICE = QStringLiteral(
    "B2 automatic save-back is not available because conditional replacement is not established for this "
    "connector. Saving in the editor changes the local copy only. Keep your edited copy to upload separately.");

bool saves_back(const QString& provider)
{
    // The match is exact, so any other provider value leads to the local copy notice.
    return provider == QLatin1String("s3") || provider == QLatin1String("r2");
}

}  // namespace

OpenChoice choose_open(const NamedConnectionAccess& access, ui::Prompts& prompts)
{
    // An empty record stops here too, since its mode is not "read_write".
    if (access.access_mode != QLatin1String("read_write"))
        return OpenChoice::preview;
    if (!saves_back(access.provider)) {
        prompts.information(LOCAL_COPY_TITLE, LOCAL_COPY_NOTICE);
        return OpenChoice::preview;
    }
    // No is the default, so save-back takes a deliberate Yes.
    switch (prompts.question_with_cancel(EDIT_TITLE, EDIT_QUESTION, ui::Answer::No)) {
    case ui::Answer::Yes:
        return OpenChoice::edit;
    case ui::Answer::No:
        return OpenChoice::preview;
    case ui::Answer::Cancel:
        // Leaves the switch for the final return, which makes any other answer a cancel as well.
        break;
    }
    return OpenChoice::cancel;
}

}  // namespace cvn
