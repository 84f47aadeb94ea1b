// Whether a local copy of a cloud file fits on its drive. The checks run on
// the object's size before any byte is fetched, so a full disk refuses the
// copy instead of failing half-way.
#pragma once

#include <QtGlobal>

namespace cvn {

// An editable copy: at most 5 GiB, and at least 20 GiB left on the drive after it.
inline constexpr qint64 EDIT_SIZE_LIMIT = 5368709120;
inline constexpr qint64 EDIT_SPACE_RESERVE = 21474836480;
// A preview copy leaves at least 64 MiB on the drive.
inline constexpr qint64 PREVIEW_SPACE_RESERVE = qint64(64) * 1024 * 1024;

bool has_edit_headroom(qint64 size, qint64 free_space);
bool has_preview_room(qint64 size, qint64 free_space);

}  // namespace cvn
