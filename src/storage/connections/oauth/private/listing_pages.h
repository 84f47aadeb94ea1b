// The guard of a listing read page by page: a service that hands back a page
// token it gave before, or never stops giving new ones, ends the listing with
// a failure instead of keeping the worker, and its memory, forever.
#pragma once

#include <QSet>
#include <QString>

namespace cvn {

class ListingPages {
public:
    ListingPages(int page_limit, qsizetype row_limit) : page_limit_(page_limit), row_limit_(row_limit) {}

    // Takes the token of the next page and the rows read so far; throws
    // ConnectionError with LISTING_WITHOUT_END for a token seen before, one
    // page past the page limit or rows past the row limit.
    void next(const QString& token, qsizetype rows);

private:
    int page_limit_;
    qsizetype row_limit_;
    int pages_ = 1;
    QSet<QString> seen_;
};

}  // namespace cvn
