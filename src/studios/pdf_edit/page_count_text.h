// The status line's count of the session's pages.
#pragma once

#include <QString>

namespace cvn::studios {

// "1 page", "0 pages", "3 pages": a single page is not "1 pages".
QString page_count_text(int pages);

}  // namespace cvn::studios
