// The page selection typed for "Insert pages".
#pragma once

#include <QList>
#include <QString>

namespace cvn::studios {

inline constexpr char PAGE_NUMBERS_MESSAGE[] = "Enter page numbers such as 1,3-5, without duplicates.";

// "1,3-5" → [0, 2, 3, 4], in the order typed. An empty or non-numeric part,
// a range backwards or of more than two numbers, a number below 1 or above
// the PDF engine's page limit, or a page twice fails with ValueError
// (PAGE_NUMBERS_MESSAGE).
QList<int> parse_pages(const QString& text);

}  // namespace cvn::studios
