/*
 * Compares an object's size with the drive's free bytes; both limits are inclusive, so exact fits
 * pass.
 */
#include "window/open/local_copy_room.h"

namespace cvn {

bool has_edit_headroom(qint64 size, qint64 free_space)
{
    return size <= EDIT_SIZE_LIMIT && free_space - size >= EDIT_SPACE_RESERVE;
}

bool has_preview_room(qint64 size, qint64 free_space)
{
    return size + PREVIEW_SPACE_RESERVE <= free_space;
}

}  // namespace cvn
