/*
 * Normalises provider paths and filters and sorts listing rows, without any shared state.
 * Backslashes are turned into slashes only by relative_path, which then trims like
 * without_outer_slashes.
 */
#include "storage/connections/private/connection_rows.h"

#include "cvn/listing_order.h"

#include <algorithm>

namespace cvn {

QString without_outer_slashes(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    // The bounds stop where they meet, so "///" gives an empty string, while slashes inside the
    // path stay.
    while (start < end && path.at(start) == u'/')
        ++start;
    while (end > start && path.at(end - 1) == u'/')
        --end;
    return path.mid(start, end - start);
}

QString relative_path(const QString& path)
{
    return without_outer_slashes(QString(path).replace(u'\\', u'/'));
}

QString joined_path(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

bool listable_name(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'\\') && !name.contains(u'/')
        && !name.contains(QChar(u'\0'));
}

QList<ProviderItem> in_listing_order(QList<ProviderItem> rows)
{
    // "A" and "a" fold to the same name, so only a stable sort keeps their incoming order.
    std::stable_sort(rows.begin(), rows.end(), [](const ProviderItem& a, const ProviderItem& b) {
        return listed_before(a.is_dir, a.name.toCaseFolded(), b.is_dir, b.name.toCaseFolded());
    });
    return rows;
}

}  // namespace cvn
