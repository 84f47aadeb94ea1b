// The addresses the OAuth drives' listings and downloads are read from.
#pragma once

#include <QString>

namespace cvn {

// A path of the drive percent-encoded for a URL, its "/" kept.
QString encoded_drive_path(const QString& path);

// Graph's children of the root or of `path`, 200 items a page.
QString graph_children_url(const QString& graph, const QString& path);
// Graph's item at `path` (not the root).
QString graph_item_url(const QString& graph, const QString& path);

// `link` when it goes to the same scheme, host and port as `graph` (so the
// token goes nowhere else); throws ConnectionError UNEXPECTED_PAGINATION.
QString checked_next_link(const QString& link, const QString& graph);

// A text put between single quotes in a Drive query: "\" and "'" escaped.
QString drive_query_text(const QString& text);

}  // namespace cvn
