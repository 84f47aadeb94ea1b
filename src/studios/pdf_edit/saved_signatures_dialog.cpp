/*
 * Each row holds only a store key, never image bytes, so the store is asked again whenever a row
 * becomes current and once more when its signature is used. Row changes drive both the preview and
 * the buttons' enabled state. Using an entry closes the dialog and then emits the PNG; deleting
 * one removes the store entry before its row. A store error shows as preview text while browsing,
 * and as a warning box that leaves the dialog open on use or delete.
 */
#include "studios/pdf_edit/saved_signatures_dialog.h"

#include "cvn/ui/prompts.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvn::studios {
namespace {

const QString SAVED_BOX_TITLE = QStringLiteral("Signature");
const QString DELETE_SAVED_TEXT = QStringLiteral("Delete Saved Signature");
constexpr QSize SIGNATURE_PREVIEW_MIN{240, 95};
// Keeping the key in the item's data lets the visible text be renumbered without changing which
// entry is loaded or deleted.
constexpr int SIGNATURE_KEY_ROLE = Qt::UserRole;

}  // namespace

SavedSignaturesDialog::SavedSignaturesDialog(ui::Prompts& prompts, pdf::SignatureStore store,
                                             const QStringList& keys, QWidget* parent)
    : QDialog(parent)
    , prompts_(prompts)
    , store_(std::move(store))
{
    setWindowTitle(QString::fromLatin1(TITLE));
    auto* layout = new QVBoxLayout(this);
    list = new QListWidget;
    for (const QString& key : keys) {
        auto* item = new QListWidgetItem(list);
        item->setData(SIGNATURE_KEY_ROLE, key);
    }
    number_items();
    layout->addWidget(list, 1);
    preview = new QLabel;
    preview->setObjectName(QStringLiteral("SignaturePreview"));
    preview->setTextFormat(Qt::PlainText);
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(SIGNATURE_PREVIEW_MIN);
    preview->setStyleSheet(QStringLiteral("QLabel#SignaturePreview { background: white; color: #334155; "
                                          "border: 1px solid #94a3b8; }"));
    layout->addWidget(preview);
    auto* buttons = new QHBoxLayout;
    btn_delete = new QPushButton(DELETE_SAVED_TEXT);
    btn_use = new QPushButton(QStringLiteral("Use Signature"));
    buttons->addWidget(btn_delete);
    buttons->addStretch(1);
    buttons->addWidget(btn_use);
    layout->addLayout(buttons);

    // show_current touches the preview and both buttons, so this connection waits until they
    // exist.
    connect(list, &QListWidget::currentRowChanged, this, &SavedSignaturesDialog::show_current);
    connect(btn_use, &QPushButton::clicked, this, &SavedSignaturesDialog::use_current);
    connect(btn_delete, &QPushButton::clicked, this, &SavedSignaturesDialog::delete_current);
    // Selecting row 0 reaches show_current through the signal; an empty list sends none, so the
    // direct call sets its text and disables the buttons.
    if (list->count() > 0)
        list->setCurrentRow(0);
    else
        show_current();
}

QString SavedSignaturesDialog::current_key() const
{
    const QListWidgetItem* item = list->currentItem();
    return item ? item->data(SIGNATURE_KEY_ROLE).toString() : QString();
}

void SavedSignaturesDialog::show_current()
{
    const bool any = list->currentItem() != nullptr;
    btn_use->setEnabled(any);
    btn_delete->setEnabled(any);
    preview->clear();
    if (!any) {
        preview->setText(list->count() == 0 ? QStringLiteral("No saved signatures yet.") : QString());
        return;
    }
    QImage image;
    try {
        // A store error and bytes that do not decode both leave the image null and share the text
        // below. The buttons stay enabled, so such an entry can still be deleted.
        image.loadFromData(store_.load(current_key()), "PNG");
    } catch (const pdf::SignatureStoreError&) {
    }
    if (image.isNull()) {
        preview->setText(QStringLiteral("Signature cannot be unlocked."));
        return;
    }
    // Scales up as well as down: a 760 × 300 drawing is limited by the height and becomes about
    // 278 × 110.
    preview->setPixmap(
        QPixmap::fromImage(image.scaled(PREVIEW_FIT, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void SavedSignaturesDialog::use_current()
{
    if (!list->currentItem())
        return;
    QByteArray png;
    try {
        png = store_.load(current_key());
    } catch (const pdf::SignatureStoreError& error) {
        prompts_.warning(SAVED_BOX_TITLE, error.message());
        return;
    }
    accept();
    Q_EMIT signature_chosen(png);
}

void SavedSignaturesDialog::delete_current()
{
    if (!list->currentItem())
        return;
    // Removed for good, so asked first, No the default, as every other
    // destructive action is.
    if (prompts_.question(DELETE_SAVED_TEXT,
                          QStringLiteral("Delete %1 from this computer? This cannot be undone.")
                              .arg(list->currentItem()->text()),
                          ui::Answer::No)
        != ui::Answer::Yes)
        return;
    try {
        store_.delete_entry(current_key());
    } catch (const pdf::SignatureStoreError& error) {
        prompts_.warning(SAVED_BOX_TITLE, error.message());
        return;
    }
    // takeItem hands the item over to the caller, so it is deleted here.
    delete list->takeItem(list->currentRow());
    number_items();
    // Run again after the removal, so that the count it tests is final: deleting the only row ends
    // with the empty-list text.
    show_current();
}

void SavedSignaturesDialog::number_items()
{
    // After the second of three is deleted, "Signature 3" becomes "Signature 2" while its key
    // stays the same.
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setText(QStringLiteral("Signature %1").arg(row + 1));
}

}  // namespace cvn::studios
