// Links between pages, carried across the page copy.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

namespace cvn::pdf {

// A source page and the page written from it.
struct PageCopy {
    QPDFObjectHandle source;
    QPDFObjectHandle written;
};

// The parser's page copy leaves a null wherever an annotation names a page it
// has not copied (yet): links to later pages are lost, links to pages left out
// lead nowhere. Points each link's destination (its /Dest or /GoTo action) and
// each annotation's /P at the written copy of the page the source names; a
// link to a page not written is dropped, and so is a /P naming one.
void relink_pages(const std::vector<PageCopy>& copies);

}  // namespace cvn::pdf
