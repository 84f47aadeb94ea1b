/*
 * Builds a WidgetInfo from a form widget and the chain of objects that field_chain returns for it.
 * Type, flags, value and options are looked up through the chain, while the rectangle and the
 * appearance states come from the widget itself. A missing or mistyped entry mostly falls back to
 * an empty or zero value instead of failing.
 */
#include "cvn/pdf/widget_info.h"

#include "cvn/pdf/field_chain.h"
#include "cvn/pdf/stored_key_order.h"

namespace cvn::pdf {
namespace {

QString qualified_name(std::vector<QPDFObjectHandle> chain)
{
    QStringList parts;
    for (QPDFObjectHandle object : chain) {
        // Objects without /T add no part, so no stray dots appear. Prepending reverses the chain:
        // "street" then "address" gives "address.street".
        if (object.hasKey("/T"))
            parts.prepend(partial_name(object));
    }
    return parts.join(u'.');
}

Box rect_of(QPDFObjectHandle widget)
{
    QPDFObjectHandle rect = widget.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() != 4)
        return {};
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = rect.getArrayItem(i);
        // A single bad number counts as 0: [10 20 /X 40] gives 10, 20, 0, 40.
        values[i] = item.isNumber() ? item.getNumericValue() : 0;
    }
    return {values[0], values[1], values[2], values[3]};
}

QVariantList options_of(QPDFObjectHandle options)
{
    QVariantList result;
    if (!options.isArray())
        return result;
    for (QPDFObjectHandle entry : options.aitems()) {
        // A pair holds the export value and the shown text, and stays one element of the result:
        // [(1) (One)] becomes the list "1", "One".
        if (entry.isArray() && entry.getArrayNItems() == 2)
            result.append(QStringList{value_text(entry.getArrayItem(0)), value_text(entry.getArrayItem(1))});
        else
            result.append(value_text(entry));
    }
    return result;
}

// A stream in place of a dictionary of states offers no state to choose.
QStringList states_of(QPDFObjectHandle widget, StoredKeyOrder& order)
{
    QStringList states;
    QPDFObjectHandle appearance = widget.getKey("/AP");
    QPDFObjectHandle normal = appearance.getKey("/N");
    if (!normal.isDictionary() || normal.isStream())
        return states;
    // The innermost indirect object around the states, since the stored bytes are located through
    // an object number.
    QPDFObjectHandle holder = normal.isIndirect() ? normal : appearance.isIndirect() ? appearance : widget;
    for (const std::string& key : order.keys(normal, holder)) {
        if (key != "/Off")
            states.append(QString::fromStdString(key));
    }
    return states;
}

}  // namespace

QString value_text(QPDFObjectHandle value)
{
    if (value.isNull())
        return {};
    if (value.isString())
        return QString::fromStdString(value.getUTF8Value());
    if (value.isName())
        return QString::fromStdString(value.getName());
    // Other types keep their PDF syntax, so the integer 12 gives "12".
    return QString::fromStdString(value.unparse());
}

WidgetInfo widget_info(QPDFObjectHandle widget, StoredKeyOrder& order)
{
    const std::vector<QPDFObjectHandle> chain = field_chain(widget);
    WidgetInfo info;
    info.name = qualified_name(chain);
    info.rect = rect_of(widget);
    QPDFObjectHandle kind = inherited(chain, "/FT");
    info.kind = kind.isName() ? QString::fromStdString(kind.getName()) : QString();
    QPDFObjectHandle flags = inherited(chain, "/Ff");
    // getIntValueAsInt clamps a number beyond the range of int.
    info.flags = flags.isInteger() ? flags.getIntValueAsInt() : 0;
    info.value = value_text(inherited(chain, "/V"));
    info.options = options_of(inherited(chain, "/Opt"));
    info.states = states_of(widget, order);
    return info;
}

}  // namespace cvn::pdf
