/*
 * Repairs the annotations of written pages by looking up, in the source annotation, which page was
 * meant. A map from source page to written page is built over all copies first, then each page's
 * /Annots list is walked beside its source list and rebuilt without the links that lost their
 * target. The source documents are only read; changes go to the written copies.
 */
#include "cvn/pdf/page_links.h"

#include <qpdf/QPDF.hh>

#include <map>
#include <utility>

namespace cvn::pdf {
namespace {

// Pages of different sources may share object numbers.
using PageKey = std::pair<const QPDF*, QPDFObjGen>;
using WrittenPages = std::map<PageKey, QPDFObjectHandle>;

PageKey key_of(QPDFObjectHandle page)
{
    return {page.getOwningQPDF(), page.getObjGen()};
}

bool is_page(QPDFObjectHandle object)
{
    // Direct objects have no object number of their own, so they could not serve as distinct keys
    // in the map.
    return object.isIndirect() && object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page");
}

// A link's explicit destination, [page view …], or null.
QPDFObjectHandle link_destination(QPDFObjectHandle annotation)
{
    if (!annotation.getKey("/Subtype").isNameAndEquals("/Link"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle destination = annotation.getKey("/Dest");
    QPDFObjectHandle action = annotation.getKey("/A");
    // /Dest wins; the action counts only when there is no /Dest.
    if (destination.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
        destination = action.getKey("/D");
    return destination.isArray() && destination.getArrayNItems() > 0 ? destination : QPDFObjectHandle::newNull();
}

// False when `annotation` is a link to a page not written.
bool relink(QPDFObjectHandle source, QPDFObjectHandle annotation, const WrittenPages& written)
{
    QPDFObjectHandle destination = link_destination(source);
    // A destination that does not start with a page object, such as a named one, passes unchanged.
    if (!destination.isNull() && is_page(destination.getArrayItem(0))) {
        const auto found = written.find(key_of(destination.getArrayItem(0)));
        if (found == written.end())
            return false;
        // Read from the source but set in the copy, whose own first item may already be null.
        link_destination(annotation).setArrayItem(0, found->second);
    }
    QPDFObjectHandle page = source.getKey("/P");
    if (is_page(page)) {
        const auto found = written.find(key_of(page));
        if (found == written.end())
            annotation.removeKey("/P");
        else
            annotation.replaceKey("/P", found->second);
    }
    return true;
}

// The copy keeps /Annots in the source's order, so the two lists pair up.
void relink_page(PageCopy copy, const WrittenPages& written)
{
    QPDFObjectHandle sources = copy.source.getKey("/Annots");
    QPDFObjectHandle annotations = copy.written.getKey("/Annots");
    // Without lists of equal length the entries cannot be paired, so the page keeps its
    // annotations untouched.
    if (!sources.isArray() || !annotations.isArray() || sources.getArrayNItems() != annotations.getArrayNItems())
        return;
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (int i = 0; i < sources.getArrayNItems(); ++i) {
        QPDFObjectHandle source = sources.getArrayItem(i);
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        // Entries that are not dictionaries on both sides are kept as they are.
        if (!source.isDictionary() || !annotation.isDictionary() || relink(source, annotation, written))
            kept.appendItem(annotation);
    }
    copy.written.replaceKey("/Annots", kept);
}

}  // namespace

void relink_pages(const std::vector<PageCopy>& copies)
{
    WrittenPages written;
    for (PageCopy copy : copies)
        written.emplace(key_of(copy.source), copy.written);
    for (const PageCopy& copy : copies)
        relink_page(copy, written);
}

}  // namespace cvn::pdf
