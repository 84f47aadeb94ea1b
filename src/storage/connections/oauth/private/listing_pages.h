// The guard of a listing read page by page: a service that hands back a page
// token it gave before, or never stops giving new ones, ends the listing with
// a failure instead of keeping the worker forever.
#pragma once

#include <QSet>
#include <QString>

namespace cvn {

class ListingPages {
public:
    explicit ListingPages(int page_limit) : page_limit_(page_limit) {}

    // Takes the token of the next page; throws ConnectionError with
    // LISTING_WITHOUT_END for a token seen before or one page past the limit.
    void next(const QString& token);

private:
    int page_limit_;
    int pages_ = 1;
    QSet<QString> seen_;
};

}  // namespace cvn
