#include "cvn/pdf/foreign_copy.h"

#include <qpdf/QPDF.hh>

namespace cvn::pdf {

// The parser bounds how deeply inline objects nest, so the recursion is too.
QPDFObjectHandle copied_into(QPDF& pdf, QPDFObjectHandle object)
{
    if (object.isIndirect())
        return pdf.copyForeignObject(object);
    if (object.isArray()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle item : object.aitems())
            copy.appendItem(copied_into(pdf, item));
        return copy;
    }
    // A stream is always indirect, so this is a plain dictionary.
    if (object.isDictionary()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
        for (const std::string& key : object.getKeys())
            copy.replaceKey(key, copied_into(pdf, object.getKey(key)));
        return copy;
    }
    return object.shallowCopy();
}

}  // namespace cvn::pdf
