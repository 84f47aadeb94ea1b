/*
 * Runs a single folder test through bounded_parallel_map with one worker, so the caller waits for
 * the deadline at most.
 */
#include "storage/discovery/bounded_folder_check.h"

#include "storage/discovery/bounded_map.h"

#include <QFileInfo>

namespace cvn {

bool is_existing_folder(const QString& path)
{
    return QFileInfo(path).isDir();
}

BoundedFolderCheck::BoundedFolderCheck(FolderTest test, std::chrono::milliseconds deadline)
    : test_(test ? std::move(test) : FolderTest(is_existing_folder))
    , deadline_(deadline)
    , in_flight_(std::make_shared<FolderTestsInFlight>())
{
}

bool BoundedFolderCheck::operator()(const QString& folder) const
{
    // The lambda holds copies of the test and the shared in-flight record, not `this`, because it
    // may outlive this object.
    const QList<bool> answers = bounded_parallel_map<QString, bool>(
        {folder}, 1, deadline_, [test = test_, in_flight = in_flight_](const QString& path) -> std::optional<bool> {
            const FolderTestsInFlight::Entry entry(*in_flight, path);
            if (!entry.entered())
                return false;
            return test(path);
        });
    // The list is empty when the test was late or threw.
    return !answers.isEmpty() && answers.first();
}

}  // namespace cvn
