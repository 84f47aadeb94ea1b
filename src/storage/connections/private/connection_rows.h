// What every connection provider's listing shares: which names it shows,
// how its row paths are made and the order it hands them over in.
#pragma once

#include "storage/storage_provider.h"

#include <QList>
#include <QString>

namespace cvn {

// No "/" at either end.
QString without_outer_slashes(const QString& path);
// "\" counts as "/"; no "/" at either end.
QString relative_path(const QString& path);

// The folder and the name joined with "/", the folder left out when empty.
QString joined_path(const QString& folder, const QString& name);

// False for a name that would open another item than the row shows: empty,
// "." and "..", or one holding "/", "\" (which paths read as a separator) or NUL.
bool listable_name(const QString& name);

// Folders first, then by case-folded name; equal rows keep their order.
QList<ProviderItem> in_listing_order(QList<ProviderItem> rows);

}  // namespace cvn
