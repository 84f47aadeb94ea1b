/*
 * Turns a typed page selection into zero-based page indexes. parse_pages() splits at commas, then
 * at hyphens, and page_number() checks each end; the first bad part throws, so a partial list is
 * never returned.
 */
#include "studios/pdf_edit/page_numbers.h"

#include "cvn/errors.h"
#include "cvn/pdf/tree_limits.h"

#include <QSet>
#include <QStringList>

namespace cvn::studios {
namespace {

[[noreturn]] void refuse()
{
    throw ValueError(QString::fromLatin1(PAGE_NUMBERS_MESSAGE));
}

// A page number 1 … MAX_PAGES. Capping here keeps "1-2000000000" from
// listing pages that no document can have.
int page_number(const QString& part)
{
    const QString digits = part.trimmed();
    if (digits.isEmpty())
        refuse();
    // toInt() alone would accept a sign, so "+3" has to be refused here.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            refuse();
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    // A number too long for an int leaves ok false.
    if (!ok || number < 1 || number > pdf::MAX_PAGES)
        refuse();
    return number;
}

}  // namespace

QList<int> parse_pages(const QString& text)
{
    QList<int> pages;
    QSet<int> seen;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2)
            refuse();
        // A part without a hyphen has one element, so "7" gives first and last 7 and the loop runs
        // once.
        const int first = page_number(ends.front());
        const int last = page_number(ends.back());
        if (first > last)
            refuse();
        for (int number = first; number <= last; ++number) {
            if (seen.contains(number))
                refuse();
            seen.insert(number);
            pages.append(number - 1);
        }
    }
    return pages;
}

}  // namespace cvn::studios
