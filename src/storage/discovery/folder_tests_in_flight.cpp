/*
 * Keeps a mutex-guarded set of folders that an Entry joins when built and leaves when destroyed,
 * even if the test throws.
 */
#include "storage/discovery/folder_tests_in_flight.h"

namespace cvn {

FolderTestsInFlight::Entry::Entry(FolderTestsInFlight& tests, const QString& folder)
    : tests_(tests)
    , folder_(folder)
    , entered_(tests.enter(folder))
{
}

FolderTestsInFlight::Entry::~Entry()
{
    // A refused Entry must leave the mark alone: it belongs to the test still running.
    if (entered_)
        tests_.leave(folder_);
}

bool FolderTestsInFlight::enter(const QString& folder)
{
    const std::lock_guard lock(mutex_);
    if (folders_.contains(folder))
        return false;
    folders_.insert(folder);
    return true;
}

void FolderTestsInFlight::leave(const QString& folder)
{
    const std::lock_guard lock(mutex_);
    folders_.remove(folder);
}

}  // namespace cvn
