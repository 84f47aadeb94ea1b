/*
 * Tests for and writes the creator marker in the /Info dictionary that the trailer of a qpdf
 * document points to.
 */
#include "cvn/pdf/marker.h"

#include <qpdf/QPDF.hh>

namespace cvn::pdf {

bool has_marker(QPDF& pdf)
{
    QPDFObjectHandle creator = pdf.getTrailer().getKey("/Info").getKey("/Creator");
    return creator.isString() && QString::fromStdString(creator.getUTF8Value()).contains(PROTOTYPE_MARKER);
}

void set_marker(QPDF& pdf)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    // A missing or malformed /Info is replaced by a new dictionary; an existing one keeps its
    // other entries.
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(PROTOTYPE_MARKER.toStdString()));
}

}  // namespace cvn::pdf
