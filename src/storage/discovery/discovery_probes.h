// The probes of discovery: each reads one kind of record through the
// metadata adapter and proposes candidate folders, without testing them.
// A probe may block (a drive listing on a hung mount), so discovery runs each
// on a thread it can abandon; a probe may also throw, which counts as no
// candidates.
#pragma once

#include "storage/discovery/candidate.h"

#include <QList>

#include <functional>

namespace cvn {

class SystemMetadata;

using Probe = std::function<QList<Candidate>(const SystemMetadata& metadata)>;

// OneDrive: each account record's UserFolder, then the OneDriveConsumer,
// OneDriveCommercial and OneDrive variables.
QList<Candidate> probe_onedrive(const SystemMetadata& metadata);
// The sync roots that OneDrive, Google Drive, Dropbox and iCloud Drive
// register for the current user, current user's records first.
QList<Candidate> probe_sync_roots(const SystemMetadata& metadata);
// The accounts of the Dropbox client's info.json: under APPDATA and
// LOCALAPPDATA as on Windows, then the Linux client's ~/.dropbox/info.json.
QList<Candidate> probe_dropbox(const SystemMetadata& metadata);
// Google Drive's configured mount point, from the first key that has one.
QList<Candidate> probe_google_mount_point(const SystemMetadata& metadata);
// While Google Drive is installed, the drives whose volume label is its own.
QList<Candidate> probe_google_volumes(const SystemMetadata& metadata);
// Every drive, labelled by its root.
QList<Candidate> probe_drives(const SystemMetadata& metadata);
// The clients' usual folder names in the user's profile, as a fallback.
QList<Candidate> probe_default_folders(const SystemMetadata& metadata);

// The seven probes in the order discovery runs them.
QList<Probe> discovery_probes();

}  // namespace cvn
