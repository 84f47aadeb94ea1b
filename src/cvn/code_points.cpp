/*
 * Counts and cuts UTF-16 text by code points, with one helper stepping for both so that they agree
 * on where a character ends.
 */
#include "cvn/code_points.h"

namespace cvn {

namespace {

// The UTF-16 index just past the first `count` code points of `text`.
qsizetype index_after_code_points(QStringView text, qsizetype count)
{
    qsizetype index = 0;
    for (qsizetype seen = 0; seen < count && index < text.size(); ++seen) {
        // A surrogate without its partner counts as one code point, so malformed text still moves
        // the index on.
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size()
            && text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return index;
}

}  // namespace

qsizetype code_point_count(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype index = 0; index < text.size(); index += index_after_code_points(text.mid(index), 1))
        ++count;
    return count;
}

QString left_code_points(const QString& text, qsizetype count)
{
    return text.left(index_after_code_points(text, count));
}

}  // namespace cvn
