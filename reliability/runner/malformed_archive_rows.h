// The malformed-archive rows of the malformed-input campaign: the bounds of
// one case, the archive of 1 GiB of zeros, and the rows that take each
// archive from the built-in cloud.
#pragma once

#include "campaign.h"

#include <QByteArray>

#include <vector>

namespace cvn::reliability {

// What one extraction may take at most.
inline constexpr qint64 ARCHIVE_CASE_MS = 2000;
inline constexpr qint64 ARCHIVE_CASE_MIB = 256;
// The free space a disk too small for the zeros is said to have.
inline constexpr qint64 SMALL_DISK_BYTES = qint64(512) * 1024 * 1024;

// One member of 1 GiB of zeros, which deflates within deflate's ceiling.
QByteArray gigabyte_of_zeros_zip();

// Each malformed archive uploaded to the built-in cloud (s3rver) and
// extracted there by the pane's ZIP job, beside a sentinel object: one
// clear message (the extraction's exact refusal) with the staging folder's
// line last and that folder kept, nothing under the destination after a
// refusal (what came before it stays in staging), nothing else in the bucket
// changed, no link or part file in staging and nothing else in the private
// temporary folder; within the bounds of a local case.
std::vector<Case> cloud_archive_rows();

}  // namespace cvn::reliability
