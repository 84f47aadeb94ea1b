// Extraction of a local ZIP archive into a folder, refusing what would land
// outside it, overwrite something or fill the disk.
#pragma once

#include "cvn/platform/free_space.h"
#include "storage/operation_context.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace cvn {

// Member number (1-based), member count and member name, after each member is in place.
using ExtractionProgress = std::function<void(int number, int count, const QString& member_name)>;

// What an extraction leaves free on the destination's file system at least.
inline constexpr qint64 EXTRACTION_SPACE_RESERVE = qint64(64) * 1024 * 1024;
// Deflate expands at most about 1,032 times; declared sizes beyond that many
// times the archive's size can only come from overlapping or lying members.
inline constexpr qint64 DEFLATE_EXPANSION_CEILING = 1032;

// Extracts every member of the local archive file `archive` into `folder`,
// which exists (the caller made it), in archive order, on the calling thread.
//
// Refused before anything is written, each a ValueError naming the member:
// encrypted members, compression methods this build cannot read, a name twice,
// a name used as both a file and a folder, a name component over 255 bytes,
// declared sizes over the free space less EXTRACTION_SPACE_RESERVE or over
// DEFLATE_EXPANSION_CEILING times the archive's size; a file that is not a ZIP
// and a damaged archive are ValueErrors too. Found in archive order, the
// members before them staying in place: a name that would land outside
// `folder` ("Unsafe pathname in ZIP: {member name}"), a member whose checksum
// fails or that holds more than it declares (it leaves no file under its name).
// System failures are SystemFailure. A cancel asked for through `context`
// (between members and while a member is copied) throws OperationCancelled.
//
// Each file is written to a part file beside its place and renamed there only
// once complete and checked, never over an existing entry; links are never
// made nor followed (a link member becomes a file holding its target's text).
void extract_archive(const QString& archive, const QString& folder, const ExtractionProgress& progress,
                     const OperationContext& context);
// The same, asking `free_space` how much room `folder`'s file system has.
void extract_archive(const QString& archive, const QString& folder, const ExtractionProgress& progress,
                     const OperationContext& context, const platform::FreeSpace& free_space);

}  // namespace cvn
