/*
 * Formats numbers for content streams and draws one page over another as a form XObject. To stamp
 * a page, the layer's page is copied in, named in the target's resources, and drawn by a stream
 * appended after the old content has been closed off.
 */
#include "cvn/pdf/content_lines.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QString>

namespace cvn::pdf {

std::string pdf_number(double value)
{
    // Six fixed decimals, then trailing zeros go: 2.5 is "2.500000" and ends as "2.5", while 3
    // ends as "3" once its point is dropped too.
    QString text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative value such as -1e-07 rounds to "-0.000000", which the trimming leaves as
    // "-0".
    if (text == u"-0")
        text = QStringLiteral("0");
    return text.toStdString();
}

void isolate_former_content(QPDF& pdf, QPDFPageObjectHelper page)
{
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n"), false);
}

QPDFObjectHandle xobjects_of(QPDFPageObjectHelper page)
{
    QPDFObjectHandle object = page.getObjectHandle();
    if (!object.getKey("/Resources").isDictionary())
        object.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    QPDFObjectHandle resources = object.getKey("/Resources");
    if (!resources.getKey("/XObject").isDictionary())
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    return resources.getKey("/XObject");
}

QPDFObjectHandle copied_page_form(QPDF& pdf, QPDF& layer)
{
    QPDFPageObjectHelper layer_page = QPDFPageDocumentHelper(layer).getAllPages().at(0);
    return pdf.copyForeignObject(layer_page.getFormXObjectForPage());
}

void stamp_page(QPDF& pdf, QPDFPageObjectHelper page, QPDF& layer, double offset_x, double offset_y)
{
    QPDFObjectHandle form = copied_page_form(pdf, layer);
    // Called before the name is chosen, since it makes sure that /Resources is a dictionary to
    // search for a free name.
    QPDFObjectHandle xobjects = xobjects_of(page);
    int suffix = 1;
    const std::string name = page.getObjectHandle().getKey("/Resources").getUniqueResourceName("/FolivoOverlay", suffix);
    xobjects.replaceKey(name, form);
    isolate_former_content(pdf, page);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q 1 0 0 1 " + pdf_number(offset_x) + " " +
                                                               pdf_number(offset_y) + " cm " + name + " Do Q\n"),
                         false);
}

}  // namespace cvn::pdf
