// "Saved Signatures": the vault's signatures listed by position, the current
// one previewed, used once or deleted after a question. Its boxes go through
// the panel's prompts. GUI thread only.
#pragma once

#include "cvn/pdf/signature_store.h"

#include <QByteArray>
#include <QDialog>
#include <QSize>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace cvn::ui {
class Prompts;
}  // namespace cvn::ui

namespace cvn::studios {

class SavedSignaturesDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr char TITLE[] = "Saved Signatures";
    // The preview's image fits this box, its aspect ratio kept.
    static constexpr QSize PREVIEW_FIT{300, 110};

    // `keys`: the vault's entries in its order; the first starts current.
    SavedSignaturesDialog(ui::Prompts& prompts, pdf::SignatureStore store, const QStringList& keys,
                          QWidget* parent = nullptr);

    QListWidget* list = nullptr;
    QLabel* preview = nullptr;
    QPushButton* btn_delete = nullptr;
    QPushButton* btn_use = nullptr;

Q_SIGNALS:
    // "Use Signature" on an entry that opened: its PNG, once the dialog has
    // closed.
    void signature_chosen(const QByteArray& png);

private:
    QString current_key() const;
    void show_current();
    void use_current();
    void delete_current();
    // "Signature <n>" by position, after a removal too.
    void number_items();

    ui::Prompts& prompts_;
    pdf::SignatureStore store_;
};

}  // namespace cvn::studios
