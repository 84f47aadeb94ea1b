// The two Drive file-list queries the connector sends, parsed as Drive reads
// them: string literals in single quotes with backslash escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cvn::test::oauth {

struct DriveQuery {
    std::string parent_id;
    // Only folders of exactly this name; none: every child.
    std::optional<std::string> folder_name;
};

// "'<id>' in parents and trashed = false", or "'<id>' in parents and name =
// '<name>' and mimeType = 'application/vnd.google-apps.folder' and trashed =
// false"; absent for anything else (Drive answers 400 to what it cannot parse,
// and these servers to what they do not serve).
std::optional<DriveQuery> parse_drive_query(std::string_view q);

}  // namespace cvn::test::oauth
