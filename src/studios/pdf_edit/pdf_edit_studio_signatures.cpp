// Folivo's signature actions: drawn, taken from the vault or imported from
// the left pane, each ending as an armed "image" placement.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/errors.h"
#include "cvn/pdf/signature_store.h"
#include "cvn/ui/prompts.h"
#include "studios/pdf_edit/saved_signatures_dialog.h"
#include "studios/pdf_edit/signature_draw_dialog.h"
#include "studios/pdf_edit/signature_image.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_suffixes.h"

#include <QListWidget>

namespace cvn::studios {
namespace {

const QString IMAGE_PLACEMENT = QStringLiteral("image");

// Window-modal and gone once closed; the panel's own boxes stay reachable
// through the prompts.
void open_dialog(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // show() returns at once, so the callers are done before the user has chosen anything; the
    // choice arrives later through signature_chosen.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

void PdfEditStudio::draw_signature()
{
    if (!page())
        return;
    auto* dialog = new SignatureDrawDialog(*prompts_, this);
    connect(dialog, &SignatureDrawDialog::signature_chosen, this,
            [this](const QByteArray& png) { begin_placement(IMAGE_PLACEMENT, png); });
    open_dialog(dialog);
}

void PdfEditStudio::saved_signatures()
{
    if (!page())
        return;
    // Optional because building the store can throw: it is made inside the try, yet must outlive
    // it to be moved into the dialog. Reading the entries sits in the same try, so a store that
    // fails gives a warning and no dialog.
    std::optional<pdf::SignatureStore> store;
    QStringList keys;
    try {
        store.emplace();
        keys = store->entries();
    } catch (const pdf::SignatureStoreError& error) {
        prompts_->warning(QString::fromLatin1(SavedSignaturesDialog::TITLE), error.message());
        return;
    }
    auto* dialog = new SavedSignaturesDialog(*prompts_, std::move(*store), keys, this);
    connect(dialog, &SavedSignaturesDialog::signature_chosen, this,
            [this](const QByteArray& png) { begin_placement(IMAGE_PLACEMENT, png); });
    open_dialog(dialog);
}

void PdfEditStudio::import_signature()
{
    const pdf::Page* target = page();
    if (!target)
        return;
    if (!explorer_parent_) {
        prompts_->information(QStringLiteral("Signature"),
                              QStringLiteral("Select a signature image in the left pane first."));
        return;
    }
    // The page's id is copied, not its pointer, because the list may change before the files
    // arrive. value(0) turns an empty list into an empty path instead of reading past its end.
    explorer_parent_->studio_left_sources(
        this, STUDIO_IMAGE_SUFFIXES,
        [this, id = target->id](const QStringList& paths) { import_signature_path(paths.value(0), id); }, true);
}

// Looks the page up again by id and does nothing if it has been removed since the import was asked
// for.
void PdfEditStudio::import_signature_path(const QString& path, const QString& target)
{
    int row = -1;
    for (int candidate = 0; candidate < page_list->count(); ++candidate) {
        if (page_list->item(candidate)->data(Qt::UserRole).toString() == target)
            row = candidate;
    }
    if (row < 0)
        return;
    // The image is read before the row changes, so a file that cannot be used leaves the user on
    // the page they were viewing.
    QByteArray png;
    try {
        png = signature_png(path);
    } catch (const UserError& error) {
        prompts_->warning(QStringLiteral("Signature image"), error.message());
        return;
    }
    // begin_placement() is given no page, so the target is made current first. In the other order,
    // request_preview() would cancel a placement armed for the page being left.
    page_list->setCurrentRow(row);
    begin_placement(IMAGE_PLACEMENT, png);
}

}  // namespace cvn::studios
