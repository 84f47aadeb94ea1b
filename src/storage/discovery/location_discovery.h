// Discovery of the folders that sync clients expose and of the drives: the
// probes propose candidates, the candidates' folders are tested, and what
// exists becomes local locations. Both stages run on detached threads under a
// deadline each, so a hung mount delays nothing beyond it.
#pragma once

#include "cvn/locations.h"
#include "cvn/platform/readable_folder.h"
#include "storage/discovery/candidate.h"
#include "storage/discovery/discovery_probes.h"
#include "storage/discovery/folder_tests_in_flight.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace cvn {

class Environment;
class SystemMetadata;

// The deadline of each stage.
inline constexpr std::chrono::milliseconds DISCOVERY_DEADLINE{3000};
inline constexpr int PROBE_WORKERS = 7;
inline constexpr int FOLDER_TEST_WORKERS = 6;
// Candidates past this many are not tested.
inline constexpr qsizetype MAX_CANDIDATES = 256;

// Whether a folder is there to browse; may block, and is then abandoned.
using FolderTest = std::function<bool(const QString& folder)>;

// What one run is made of; tests put blocking probes and tests in place.
struct DiscoverySteps {
    QList<Probe> probes = discovery_probes();
    FolderTest folder_test = platform::is_readable_folder;
    std::chrono::milliseconds deadline = DISCOVERY_DEADLINE;
    // Shared by the runs that use these steps, so a folder whose test still
    // blocks is not tested again.
    std::shared_ptr<FolderTestsInFlight> tests_in_flight = std::make_shared<FolderTestsInFlight>();
};

// Runs the probes on `metadata`, then resolve_candidates() on what they found
// in time. Returns the sorted locations; never throws for what it cannot read.
QList<Location> detect_locations(std::shared_ptr<const SystemMetadata> metadata, const DiscoverySteps& steps = {});

// Turns candidates into locations:
//  - the first MAX_CANDIDATES are expanded (expand_path() with `environment`)
//    and their folders tested once each, under the deadline; what fails or is
//    late is dropped;
//  - a default folder (priority 100) is dropped when another candidate names
//    its provider, and of candidates sharing a canonical path the strongest
//    (priority, then label, then path, then source) is kept;
//  - each becomes a local location with id "filesystem:" + 24 hex of its
//    canonical path, except a drive at "/", which is "local";
//  - a label several locations share gets " (<root>)";
//  - plain drives come first, then by label (ignoring case), then by root.
QList<Location> resolve_candidates(const QList<Candidate>& candidates, const Environment& environment,
                                   const DiscoverySteps& steps);

}  // namespace cvn
