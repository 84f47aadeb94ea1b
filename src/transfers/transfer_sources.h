// Where the items of a copy or move come from, as the window's clipboard and
// refusals test them before a job is queued.
#pragma once

#include "transfers/transfer_item.h"

#include <QList>
#include <QString>

namespace cvn {

// A folder copied into itself, or an item onto its own place.
inline constexpr char OUTSIDE_SOURCE_FOLDER[] = "Choose a destination outside the source folder.";
inline constexpr char OPEN_CLOUD_BUCKET_FIRST[] = "Open a cloud bucket before transferring files into it";
// A destination name that is not one safe step: "Cannot write “{name}”: …".
inline constexpr char UNSAFE_DESTINATION_NAME[] = "Cannot write “%1”: the name would leave the destination folder.";

inline constexpr char INVALID_SEARCH_RESULT_PATH[] =
    "This search result has no valid source path. Refresh the search and try again.";

// The full provider path of a pane row: outside search results the pane's
// folder joined with the row's name; for a search result its own `path`,
// which must be non-empty, have no empty, "." or ".." part and end with the
// row's name (ValueError INVALID_SEARCH_RESULT_PATH otherwise).
QString result_item_path(const QString& folder, const TransferItem& row, bool search_results);

// True when every item carries an explicit source_path of at least two safe
// parts: a bucket and something inside it. Such items may leave the cloud's
// top level, where a bucket row itself may not.
bool every_source_inside_a_bucket(const QList<TransferItem>& items);

}  // namespace cvn
