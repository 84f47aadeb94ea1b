// The English names of the currencies of the euro reference rates, in the
// order the currency choices size themselves by.
#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace cvn::tallyo {

struct CurrencyName {
    QStringView code;
    QStringView name;
};

extern const std::array<CurrencyName, 31> CURRENCY_NAMES;

// The name of a code of CURRENCY_NAMES, else "Currency name unavailable".
QString currency_name(QStringView code);

// "<code> — <name>", the text of a currency choice's item.
QString currency_item_text(QStringView code);

}  // namespace cvn::tallyo
