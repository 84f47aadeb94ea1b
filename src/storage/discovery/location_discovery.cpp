/*
 * Turns what the probes propose into a sorted list of locations in two parallel stages, each with
 * its own deadline. run_probes() collects the candidates; validated() expands their roots and has
 * test_folders() check each distinct folder, dropping what fails or is late. resolve_candidates()
 * then sorts the rest strongest first and keeps one per canonical path, before labels are made
 * distinct and the final order is set. A task may outlive its stage, so the lambdas capture copies
 * and shared pointers, not references to the caller's data.
 */
#include "storage/discovery/location_discovery.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "storage/discovery/bounded_map.h"
#include "storage/discovery/environment.h"
#include "storage/discovery/path_expansion.h"
#include "storage/discovery/system_metadata.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>
#include <utility>

namespace cvn {
namespace {

struct ResolvedCandidate {
    Candidate candidate;
    QString root;       // expanded
    QString canonical;  // the identity
};

using ProbeResult = std::pair<qsizetype, QList<Candidate>>;  // the probe's index and its finding
using TestedFolder = std::pair<QString, QString>;            // an expanded root and its canonical path

// Smaller keys win, so a lower priority number is stronger. The canonical path and the source
// break ties, which keeps the choice the same from run to run.
bool stronger(const ResolvedCandidate& a, const ResolvedCandidate& b)
{
    const auto key = [](const ResolvedCandidate& c) {
        return std::make_tuple(c.candidate.priority, c.candidate.label.toCaseFolded(), c.canonical, c.candidate.source);
    };
    return key(a) < key(b);
}

// The probes run side by side; their findings are joined in probe order, so
// that which candidates fall past the limit does not depend on timing.
QList<Candidate> run_probes(const std::shared_ptr<const SystemMetadata>& metadata, const DiscoverySteps& steps)
{
    // The index travels with each finding, so that the sort below can restore probe order whatever
    // order the findings come back in.
    QList<std::pair<qsizetype, Probe>> numbered;
    for (qsizetype i = 0; i < steps.probes.size(); ++i)
        numbered.append({i, steps.probes[i]});
    // Capturing the shared pointer by value keeps the adapter alive for a probe that is still
    // running after the deadline.
    QList<ProbeResult> found = bounded_parallel_map<std::pair<qsizetype, Probe>, ProbeResult>(
        numbered, PROBE_WORKERS, steps.deadline,
        [metadata](const std::pair<qsizetype, Probe>& probe) -> std::optional<ProbeResult> {
            return ProbeResult{probe.first, probe.second(*metadata)};
        });
    std::sort(found.begin(), found.end(), [](const ProbeResult& a, const ProbeResult& b) { return a.first < b.first; });
    QList<Candidate> candidates;
    for (const ProbeResult& result : std::as_const(found))
        candidates += result.second;
    return candidates;
}

// Each expanded root is tested once, however many candidates name it.
QHash<QString, QString> test_folders(const QList<QString>& roots, const DiscoverySteps& steps)
{
    const QList<TestedFolder> tested = bounded_parallel_map<QString, TestedFolder>(
        roots, FOLDER_TEST_WORKERS, steps.deadline,
        [test = steps.folder_test, in_flight = steps.tests_in_flight](const QString& root) -> std::optional<TestedFolder> {
            // The mark lasts until canonical_path() has returned too, since resolving links also
            // touches the file system and may block.
            const FolderTestsInFlight::Entry entry(*in_flight, root);
            // A folder still under test from an earlier run counts as absent in this one, without
            // a second test.
            if (!entry.entered() || !test(root))
                return std::nullopt;
            return TestedFolder{root, canonical_path(root)};
        });
    QHash<QString, QString> canonical_by_root;
    for (const TestedFolder& folder : tested)
        canonical_by_root.insert(folder.first, folder.second);
    return canonical_by_root;
}

QList<ResolvedCandidate> validated(const QList<Candidate>& candidates, const Environment& environment,
                                   const DiscoverySteps& steps)
{
    QList<std::pair<Candidate, QString>> expanded;
    QList<QString> roots;
    // The limit applies before expansion, so candidates with an invalid root use up places among
    // the 256 as well.
    for (const Candidate& candidate : candidates.first(std::min(candidates.size(), MAX_CANDIDATES))) {
        try {
            const QString root = expand_path(candidate.root, environment);
            expanded.append({candidate, root});
            if (!roots.contains(root))
                roots.append(root);
        } catch (const ValueError&) {
            // A root that names no folder here offers nothing.
        }
    }
    const QHash<QString, QString> canonical_by_root = test_folders(roots, steps);
    QList<ResolvedCandidate> resolved;
    // Several candidates may share a root; each gets its own entry here, and the choice between
    // them is left to resolve_candidates().
    for (const auto& [candidate, root] : std::as_const(expanded)) {
        if (const auto canonical = canonical_by_root.constFind(root); canonical != canonical_by_root.cend())
            resolved.append({candidate, root, *canonical});
    }
    return resolved;
}

// "/" is always the registry's Local Drive: reported under any other id, the
// local drive would count as gone and a pane on it would be blanked.
QString location_id(const ResolvedCandidate& resolved)
{
    if (resolved.canonical == QLatin1String("/"))
        return QLatin1String(LOCAL_ID);
    return filesystem_location_id(resolved.canonical);
}

void disambiguate_labels(QList<Location>& locations)
{
    // All labels are counted before any is changed: two locations "Work" at /a and /b become "Work
    // (/a)" and "Work (/b)", whereas counting along the way would miss the first.
    QHash<QString, int> uses;
    for (const Location& location : std::as_const(locations))
        ++uses[location.label()];
    for (Location& location : locations) {
        if (uses.value(location.label()) > 1)
            location = Location(location.id(), QStringLiteral("%1 (%2)").arg(location.label(), location.root()),
                                location.backend(), location.root(), location.provider_name(),
                                location.discovery_source());
    }
}

}  // namespace

QList<Location> resolve_candidates(const QList<Candidate>& candidates, const Environment& environment,
                                   const DiscoverySteps& steps)
{
    // This looks at all candidates, before the limit and the folder tests: a provider configured
    // with a folder that turns out to be missing still suppresses its default folder.
    QSet<QString> configured_providers;
    for (const Candidate& candidate : candidates) {
        if (candidate.priority < PRIORITY_DEFAULT_FOLDER && !candidate.provider.isEmpty())
            configured_providers.insert(candidate.provider);
    }
    QList<ResolvedCandidate> resolved = validated(candidates, environment, steps);
    std::sort(resolved.begin(), resolved.end(), stronger);

    QList<Location> locations;
    QSet<QString> taken;
    for (const ResolvedCandidate& entry : std::as_const(resolved)) {
        const Candidate& candidate = entry.candidate;
        // Skipped before its path is marked as taken, so a dropped default folder does not keep a
        // weaker candidate for the same path out.
        if (candidate.priority == PRIORITY_DEFAULT_FOLDER && configured_providers.contains(candidate.provider))
            continue;
        if (taken.contains(entry.canonical))
            continue;
        taken.insert(entry.canonical);
        // The id comes from the canonical path while the root stays as expanded, so a folder
        // reached through a link is opened by the link's path.
        locations.append(Location(location_id(entry), candidate.label, QLatin1String(LOCAL_BACKEND), entry.root,
                                  candidate.provider, candidate.source));
    }
    disambiguate_labels(locations);
    // Sorted after relabelling, since the label is part of the key. False orders before true,
    // which puts locations without a provider first.
    std::sort(locations.begin(), locations.end(), [](const Location& a, const Location& b) {
        const auto key = [](const Location& l) {
            return std::make_tuple(!l.provider_name().isEmpty(), l.label().toCaseFolded(), l.root());
        };
        return key(a) < key(b);
    });
    return locations;
}

QList<Location> detect_locations(std::shared_ptr<const SystemMetadata> metadata, const DiscoverySteps& steps)
{
    const QList<Candidate> candidates = run_probes(metadata, steps);
    return resolve_candidates(candidates, metadata->env(), steps);
}

}  // namespace cvn
