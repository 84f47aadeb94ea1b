/*
 * Resolves and tests item source paths with safe_path_steps, taking no result from it as a
 * refusal.
 */
#include "transfers/transfer_sources.h"

#include "cvn/errors.h"
#include "storage/provider_path.h"

namespace cvn {

QString result_item_path(const QString& folder, const TransferItem& row, bool search_results)
{
    if (!search_results)
        return join_provider_path({folder, row.name});
    const std::optional<QStringList> steps = safe_path_steps(row.path);
    // A row named "b.txt" whose path is "x/a.txt" is refused.
    if (!steps || steps->last() != row.name)
        throw ValueError(QString::fromUtf8(INVALID_SEARCH_RESULT_PATH));
    return steps->join('/');
}

bool every_source_inside_a_bucket(const QList<TransferItem>& items)
{
    for (const TransferItem& item : items) {
        const std::optional<QStringList> steps = safe_path_steps(item.source_path);
        // "photos/a.txt" has two steps and passes; "photos" alone does not.
        if (!steps || steps->size() < 2)
            return false;
    }
    return true;
}

}  // namespace cvn
