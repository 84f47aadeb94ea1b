/*
 * Fills an editable combo box with currencies and reads a code back from its text, whether picked
 * or typed. currency_choice() sets the selection after adding the items, because the selection is
 * looked up among them.
 */
#include "studios/calc/currency_choice.h"

#include "cvn/tallyo/currency_names.h"

#include <QAbstractItemView>
#include <QCompleter>

namespace cvn::calc {
namespace {

const QString ITEM_SEPARATOR = QStringLiteral(" — ");
constexpr int CONTENT_CHARACTERS = 28;
constexpr int POPUP_MIN_WIDTH = 340;

}  // namespace

CurrencyChoice::CurrencyChoice(QWidget* parent)
    : QComboBox(parent)
{
}

QString CurrencyChoice::current_code() const
{
    const QString text = currentText();
    // Without a separator indexOf gives -1, and left(-1) returns the whole text, so a typed " usd"
    // gives "USD".
    return text.left(text.indexOf(ITEM_SEPARATOR)).trimmed().toUpper();
}

void CurrencyChoice::setCurrentText(const QString& text)
{
    const int index = findData(text.toUpper());
    if (index >= 0)
        setCurrentIndex(index);
    else
        setEditText(text);
}

void CurrencyChoice::add_currencies(const QStringList& codes)
{
    for (const QString& code : codes)
        addItem(tallyo::currency_item_text(code), code);
}

CurrencyChoice* currency_choice(const QStringList& codes, const QString& selected, QWidget* parent)
{
    auto* choice = new CurrencyChoice(parent);
    // The combo box has a completer only once it is editable, so this must precede the completer()
    // call below.
    choice->setEditable(true);
    choice->setInsertPolicy(QComboBox::NoInsert);
    choice->add_currencies(codes);
    choice->setCurrentText(selected);
    choice->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    choice->setMinimumContentsLength(CONTENT_CHARACTERS);
    choice->view()->setMinimumWidth(POPUP_MIN_WIDTH);
    return choice;
}

}  // namespace cvn::calc
