// The fault campaigns: every campaign's cases (or, with --quick, a seeded
// sample of each), then one row per campaign. Exits 0 only when every
// invariant held in every case.
//
//   reliability_runner [--quick] [--seed N] [--campaign KEY] [--case N]
#include "campaign_table.h"
#include "support/fixtures/test_environment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

namespace {

using cvn::reliability::Campaign;
using cvn::reliability::Case;
using cvn::reliability::Findings;

// Without --seed the clock supplies one, which main prints so that the run can be repeated. An
// empty campaign means all of them.
struct Options {
    bool quick = false;
    quint32 seed = quint32(std::time(nullptr));
    QString campaign;
    std::optional<int> only_case;
};

// Gives nothing for an unknown option, a number that does not parse, or an option whose value is
// missing: a closing "--seed" fails has_value, matches no branch and ends in the last else.
// Reading a value advances the index, so it is not taken for an option itself.
std::optional<Options> parse(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        bool ok = true;
        if (argument == QLatin1String("--quick"))
            options.quick = true;
        else if (argument == QLatin1String("--seed") && has_value)
            options.seed = arguments[++i].toUInt(&ok);
        else if (argument == QLatin1String("--campaign") && has_value)
            options.campaign = arguments[++i];
        else if (argument == QLatin1String("--case") && has_value)
            options.only_case = arguments[++i].toInt(&ok);
        else
            ok = false;
        if (!ok)
            return std::nullopt;
    }
    return options;
}

// Each campaign draws from its own generator, so that a case replays alone.
quint32 campaign_seed(quint32 seed, const QString& key)
{
    // The key's hash makes the seed depend on the campaign alone and not on which others ran
    // before it. With --campaign it therefore draws the same cases as in a run of the whole table.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return seed ^ *reinterpret_cast<const quint32*>(hash.constData());
}

// The indices to run: all, one, or a seeded fiftieth (at least two) of those
// that wait out no client time limit, with those every quick run takes.
std::vector<int> chosen_cases(const std::vector<Case>& cases, const Options& options, QRandomGenerator& random)
{
    const int count = int(cases.size());
    // The index counts in the full list, and neither the quick filter nor the slow mark applies,
    // so a number printed by a quick run names the same case here.
    if (options.only_case)
        return *options.only_case >= 0 && *options.only_case < count ? std::vector<int>{*options.only_case}
                                                                      : std::vector<int>{};
    std::vector<int> chosen;
    for (int index = 0; index < count; ++index) {
        if (!options.quick || !cases[std::size_t(index)].slow)
            chosen.push_back(index);
    }
    if (!options.quick)
        return chosen;
    // Shuffling and then cutting gives a sample without repeats.
    std::shuffle(chosen.begin(), chosen.end(), random);
    // The fiftieth is of all cases, slow ones included: 300 give 6, while 60 give 1, raised to 2.
    // The outer minimum keeps resize from padding the list with extra zeros when fewer are
    // eligible.
    chosen.resize(std::min(chosen.size(), std::size_t(std::max(2, count / 50))));
    // This goes through the full list again, so a case marked for every quick run is added even
    // when it is slow. The search keeps one already sampled from running twice.
    for (int index = 0; index < count; ++index) {
        if (cases[std::size_t(index)].in_every_quick_run
            && std::find(chosen.begin(), chosen.end(), index) == chosen.end())
            chosen.push_back(index);
    }
    // Back to table order, since cases of a campaign may share a stage.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

struct Row {
    QString title;
    int cases = 0;
    int passed = 0;
    Findings totals;
    qint64 seconds = 0;
};

// An exception becomes a crash and a broken invariant of this case, so the campaign goes on with
// the next one. What the case had noted before throwing is kept.
Findings run_case(const Case& one)
{
    Findings findings;
    try {
        one.run(findings);
    } catch (const std::exception& error) {
        ++findings.crashes;
        findings.fail(QStringLiteral("threw: ") + QString::fromUtf8(error.what()));
    }
    return findings;
}

// Sums the counters only; the figure, ending and broken lines belong to a single case and are
// printed in run_campaign.
void add(Findings& totals, const Findings& found)
{
    totals.files_lost += found.files_lost;
    totals.half_written += found.half_written;
    totals.part_files += found.part_files;
    totals.open_uploads += found.open_uploads;
    totals.crashes += found.crashes;
}

Row run_campaign(const Campaign& campaign, const Options& options)
{
    QElapsedTimer clock;
    clock.start();
    QRandomGenerator random(campaign_seed(options.seed, campaign.key));
    // The whole list is drawn before any choice is made from the same generator, so sampling
    // cannot alter what a case contains. Replaying one case also relies on this: the list is
    // rebuilt from the seed, then indexed.
    const std::vector<Case> cases = campaign.cases(random);
    Row row;
    row.title = campaign.title;
    for (const int index : chosen_cases(cases, options, random)) {
        const Findings found = run_case(cases[std::size_t(index)]);
        ++row.cases;
        add(row.totals, found);
        if (!found.figure.isEmpty())
            std::printf("%s: %s\n", qPrintable(cases[std::size_t(index)].name), qPrintable(found.figure));
        // The ending is of interest when one case is replayed; in a longer run it would add a line
        // per case.
        if (options.only_case && !found.ending.isEmpty())
            std::printf("%s: %s\n", qPrintable(cases[std::size_t(index)].name), qPrintable(found.ending));
        if (found.holds()) {
            ++row.passed;
            continue;
        }
        std::printf("FAILED %s case %d (seed %u): %s\n", qPrintable(campaign.key), index, options.seed,
                    qPrintable(cases[std::size_t(index)].name));
        for (const QString& line : found.broken)
            std::printf("    %s\n", qPrintable(line));
        std::printf("    reproduce: reliability/run.sh --seed %u --campaign %s --case %d\n", options.seed,
                    qPrintable(campaign.key), index);
        // Written out at once, so the report is not lost in the buffer if a later case brings the
        // process down.
        std::fflush(stdout);
    }
    row.seconds = clock.elapsed() / 1000;
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before QApplication, which reads environment variables when it is constructed.
    cvn::test::isolate_environment();
    // The close campaign needs a window (on the offscreen platform).
    QApplication app(argc, argv);
    // By default Qt quits once the last window closes, which a case that closes its window would
    // set off while others are still to run.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: reliability_runner [--quick] [--seed N] [--campaign KEY] [--case N]\n");
        return 2;
    }
    std::printf("%s run, seed %u\n", options->quick ? "quick" : "full", options->seed);
    std::vector<Row> rows;
    for (const Campaign& campaign : cvn::reliability::campaign_table()) {
        if (!options->campaign.isEmpty() && campaign.key != options->campaign)
            continue;
        rows.push_back(run_campaign(campaign, *options));
        std::fflush(stdout);
    }
    // With a campaign named, no rows means that no key matched. Status 2, as for a usage error,
    // keeps a mistyped key from passing as a run, while 1 is left for broken invariants.
    if (rows.empty()) {
        std::fprintf(stderr, "no campaign is called %s\n", qPrintable(options->campaign));
        return 2;
    }

    bool all_hold = true;
    std::printf("\n| %-28s | %5s | %6s | %10s | %12s | %10s | %12s | %7s | %4s |\n", "campaign", "cases", "passed",
                "files lost", "half-written", "part files", "open uploads", "crashes", "s");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------------", "------:", "-------:",
                "-----------:", "-------------:", "-----------:", "-------------:", "--------:", "-----:");
    for (const Row& row : rows) {
        const Findings& t = row.totals;
        std::printf("| %-28s | %5d | %6d | %10d | %12d | %10d | %12d | %7d | %4lld |\n", qPrintable(row.title),
                    row.cases, row.passed, t.files_lost, t.half_written, t.part_files, t.open_uploads, t.crashes,
                    static_cast<long long>(row.seconds));
        all_hold = all_hold && row.passed == row.cases;
    }
    std::printf("%s\n", all_hold ? "every invariant held in every case" : "INVARIANT BROKEN");
    return all_hold ? 0 : 1;
}
