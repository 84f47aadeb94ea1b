/*
 * Counts pages and remembers tokens, so that a listing which would not stop by itself ends in an
 * exception.
 */
#include "storage/connections/oauth/private/listing_pages.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/oauth_provider.h"

namespace cvn {

void ListingPages::next(const QString& token, qsizetype rows)
{
    // The first page is counted from the start: a page limit of 3 lets two calls pass and throws
    // on the third.
    if (pages_ >= page_limit_ || rows > row_limit_ || seen_.contains(token))
        throw ConnectionError(QString::fromLatin1(LISTING_WITHOUT_END));
    seen_.insert(token);
    ++pages_;
}

}  // namespace cvn
