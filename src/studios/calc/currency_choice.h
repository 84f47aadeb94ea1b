// An editable currency list: items read "<code> — <name>" with the code as
// their data, and any typed text counts as a code.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace cvn::calc {

class CurrencyChoice : public QComboBox {
    Q_OBJECT

public:
    explicit CurrencyChoice(QWidget* parent = nullptr);

    // The current text up to the first " — ", trimmed and upper-cased.
    QString current_code() const;
    // Makes current the item whose code is `text` upper-cased; otherwise puts
    // `text` into the edit field.
    void setCurrentText(const QString& text);
    // One item per code.
    void add_currencies(const QStringList& codes);
};

// `_currency_choice`: editable, typed text never inserted, completion ignoring
// letter case, room for 28 characters and a pop-up at least 340 pixels wide.
CurrencyChoice* currency_choice(const QStringList& codes, const QString& selected, QWidget* parent = nullptr);

}  // namespace cvn::calc
