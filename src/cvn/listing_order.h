// The order a folder's entries are listed in, shared by the providers that
// sort listings and the pane table that re-sorts them on a header click.
#pragma once

#include <QString>

namespace cvn {

// The name key of a local or built-in cloud listing: the lower-cased name, so
// that letter case never decides the order.
QString listing_name_key(const QString& name);

// Folders before files, then by key; equal entries are neither before the
// other, so a stable sort keeps their order.
bool listed_before(bool first_is_folder, const QString& first_key, bool second_is_folder,
                   const QString& second_key);

}  // namespace cvn
