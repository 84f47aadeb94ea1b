// "Draw Signature": a canvas to draw on, kept in the vault or used at once.
// Its boxes go through the panel's prompts. GUI thread only.
#pragma once

#include <QByteArray>
#include <QDialog>

class QPushButton;

namespace cvn::ui {
class Prompts;
}  // namespace cvn::ui

namespace cvn::studios {

class SignatureCanvas;

class SignatureDrawDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr char TITLE[] = "Draw Signature";

    SignatureDrawDialog(ui::Prompts& prompts, QWidget* parent = nullptr);

    SignatureCanvas* canvas = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_use = nullptr;

Q_SIGNALS:
    // "Use Signature" with a drawing: its PNG, once the dialog has closed.
    void signature_chosen(const QByteArray& png);

private:
    // Whether there are strokes; without, tells the user to draw first.
    bool has_drawing();
    void save_signature();
    void use_signature();

    ui::Prompts& prompts_;
};

}  // namespace cvn::studios
