/*
 * Deletes or turns the session's pages by id; ids without a page are ignored.
 */
#include "cvn/pdf/pdf_session.h"

namespace cvn::pdf {

void PdfSession::delete_pages(const QSet<QString>& ids)
{
    pages.removeIf([&](const Page& page) { return ids.contains(page.id); });
}

void PdfSession::rotate(const QSet<QString>& ids, int degrees)
{
    for (Page& page : pages) {
        // % keeps the sign in C++: 0 - 90 gives -90, and adding 360 makes it 270.
        if (ids.contains(page.id))
            page.rotation = ((page.rotation + degrees) % 360 + 360) % 360;
    }
}

}  // namespace cvn::pdf
