/*
 * Translates between the values a PDF field stores and the entries a list shows. choice_entries()
 * and button_entries() build the list and its starting entry, and choice_value() turns the picked
 * text back into the stored value.
 */
#include "studios/pdf_edit/field_choices.h"

namespace cvn::studios {
namespace {

// (export value, display text) of one option; a plain option is both.
struct Option {
    QString exported;
    QString shown;
    bool pair = false;
};

Option option_of(const QVariant& entry)
{
    if (entry.metaType().id() == QMetaType::QStringList) {
        const QStringList pair = entry.toStringList();
        // value() gives an empty string for a missing element, so a short list does not fail.
        return {pair.value(0), pair.value(1), true};
    }
    const QString plain = entry.toString();
    return {plain, plain, false};
}

}  // namespace

FieldEntries choice_entries(const pdf::WidgetInfo& field, const QString& value)
{
    FieldEntries entries;
    QString by_export;
    QString by_display;
    for (const QVariant& entry : field.options) {
        const Option option = option_of(entry);
        entries.items.append(option.shown);
        if (by_export.isNull() && option.exported == value)
            by_export = option.shown;
        if (by_display.isNull() && option.shown == value)
            by_display = option.shown;
    }
    // With the pairs (DE, Germany) and (FR, France), a stored "FR" starts the list on "France",
    // and choice_value() turns that back into "FR".
    entries.current = !by_export.isNull() ? by_export : !by_display.isNull() ? by_display : value;
    return entries;
}

QString choice_value(const pdf::WidgetInfo& field, const QString& chosen)
{
    for (const QVariant& entry : field.options) {
        const Option option = option_of(entry);
        if (option.pair && option.shown == chosen)
            return option.exported;
    }
    return chosen;
}

FieldEntries button_entries(const pdf::WidgetInfo& field, const QString& value)
{
    const QString off = QString::fromLatin1(OFF_STATE);
    FieldEntries entries;
    for (const QString& state : field.states) {
        // "/Off" is left out here and added once after the loop, so it comes last even if the
        // field lists it first.
        if (state != off && !entries.items.contains(state))
            entries.items.append(state);
    }
    entries.items.append(off);
    entries.current = entries.items.contains(value) ? value : off;
    return entries;
}

}  // namespace cvn::studios
