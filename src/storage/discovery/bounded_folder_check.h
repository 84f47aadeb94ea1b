// A folder test that gives up after a deadline, for checks the GUI thread
// makes itself (the folders restored at start, the offline backup's root): a
// hung mount costs the caller the deadline, never the whole start-up.
#pragma once

#include "storage/discovery/folder_tests_in_flight.h"
#include "storage/discovery/location_discovery.h"

#include <QString>

#include <chrono>
#include <memory>

namespace cvn {

// Short: a pane saved on a hung mount then simply starts at its default.
inline constexpr std::chrono::milliseconds START_FOLDER_TEST_DEADLINE{300};

// Whether a path names an existing folder (a link to one counts), as a
// plain stat would say; may block on a hung mount.
bool is_existing_folder(const QString& path);

class BoundedFolderCheck {
public:
    // Empty `test`: is_existing_folder.
    explicit BoundedFolderCheck(FolderTest test = {},
                                std::chrono::milliseconds deadline = START_FOLDER_TEST_DEADLINE);

    // The test's answer when it comes within the deadline; false when it is
    // late, throws, or a test of the same folder has still not returned (it
    // is then not started again). The late test runs on and is abandoned.
    bool operator()(const QString& folder) const;

private:
    FolderTest test_;
    std::chrono::milliseconds deadline_;
    std::shared_ptr<FolderTestsInFlight> in_flight_;
};

}  // namespace cvn
