/*
 * Saving and using both start with the has_drawing check and take the canvas as PNG. Saving goes
 * through a store made for that one call and leaves the dialog open, so the same drawing can still
 * be used afterwards. Using it closes the dialog and passes the bytes on by signal, without
 * storing them.
 */
#include "studios/pdf_edit/signature_draw_dialog.h"

#include "cvn/pdf/signature_store.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/ui/prompts.h"
#include "studios/pdf_edit/signature_canvas.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvn::studios {
namespace {

const QString DRAW_BOX_TITLE = QStringLiteral("Signature");

}  // namespace

SignatureDrawDialog::SignatureDrawDialog(ui::Prompts& prompts, QWidget* parent)
    : QDialog(parent)
    , prompts_(prompts)
{
    setWindowTitle(QString::fromLatin1(TITLE));
    auto* layout = new QVBoxLayout(this);
    canvas = new SignatureCanvas;
    layout->addWidget(canvas, 1);
    auto* buttons = new QHBoxLayout;
    btn_clear = new QPushButton(QStringLiteral("Clear"));
    btn_save = new QPushButton(QStringLiteral("Save Signature"));
    btn_use = new QPushButton(QStringLiteral("Use Signature"));
    // Enter must not use a half-drawn signature.
    for (QPushButton* button : {btn_clear, btn_save, btn_use}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // Index 1 puts the stretch after Clear, which stays at the left while the other two move
    // right.
    buttons->insertStretch(1);
    layout->addLayout(buttons);

    connect(btn_clear, &QPushButton::clicked, canvas, &SignatureCanvas::clear);
    connect(btn_save, &QPushButton::clicked, this, &SignatureDrawDialog::save_signature);
    connect(btn_use, &QPushButton::clicked, this, &SignatureDrawDialog::use_signature);
}

bool SignatureDrawDialog::has_drawing()
{
    // A single click passes, since the canvas starts a stroke on the press itself.
    if (canvas->has_strokes())
        return true;
    prompts_.information(DRAW_BOX_TITLE, QStringLiteral("Draw a signature first."));
    return false;
}

void SignatureDrawDialog::save_signature()
{
    if (!has_drawing())
        return;
    try {
        // On an error the return skips the success message, and the strokes stay on the canvas for
        // another try.
        pdf::SignatureStore().save(canvas->png());
    } catch (const pdf::SignatureStoreError& error) {
        prompts_.warning(DRAW_BOX_TITLE, error.message());
        return;
    }
    prompts_.information(DRAW_BOX_TITLE, QString::fromUtf8(platform::SIGNATURE_SAVED));
}

void SignatureDrawDialog::use_signature()
{
    if (!has_drawing())
        return;
    const QByteArray png = canvas->png();
    // Closed first, so the placement's focus goes to the page, not back here.
    accept();
    Q_EMIT signature_chosen(png);
}

}  // namespace cvn::studios
