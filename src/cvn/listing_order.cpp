/*
 * Compares two listing entries by folder flag first and, when those agree, by the keys the caller
 * supplies.
 */
#include "cvn/listing_order.h"

namespace cvn {

QString listing_name_key(const QString& name)
{
    return name.toLower();
}

bool listed_before(bool first_is_folder, const QString& first_key, bool second_is_folder,
                   const QString& second_key)
{
    if (first_is_folder != second_is_folder)
        return first_is_folder;
    return first_key < second_key;
}

}  // namespace cvn
