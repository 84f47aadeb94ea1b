// What "Fill PDF field" offers for a choice field or a check box, and what
// the answer stores.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <QString>
#include <QStringList>

namespace cvn::studios {

inline constexpr char OFF_STATE[] = "/Off";

struct FieldEntries {
    QStringList items;
    // The entry the list starts on: the field's value as the list shows it,
    // so that OK without looking keeps the value.
    QString current;
};

// A choice's options by their display text (a pair's second element, else
// the option itself), starting on `value`'s entry: the option exported as
// `value`, else the one shown as it; `value` itself when it is neither.
FieldEntries choice_entries(const pdf::WidgetInfo& field, const QString& value);
// The export value of the first (export, display) pair shown as `chosen`;
// typed text and plain options stay as they are.
QString choice_value(const pdf::WidgetInfo& field, const QString& chosen);

// A check box's or radio button's appearance states as stored, then "/Off",
// starting on `value` ("/Off" when it holds none of them).
FieldEntries button_entries(const pdf::WidgetInfo& field, const QString& value);

}  // namespace cvn::studios
