// Restore All and Permanently Delete All over one connection's Trash of a
// seeded number of entries, some of them made to fail in a seeded way (a
// refused request of that entry, or its Trash record unreadable or refused).
// After the run: it failed, its text counts the entries processed and lists
// one line for each failure in fixed words (never a service's raw text),
// every other entry was processed, each entry was reported as it was
// reached, and a failing entry is still in Trash with its record.
#include "named_batch_trash.h"

#include "storage/connections/connection_store.h"
#include "support/fixtures/writable_connection.h"
#include "window/named_cloud/batch_trash.h"
#include "window/named_cloud/cloud_action_worker.h"

#include <QMap>

#include <array>
#include <string>
#include <vector>

namespace cvn::reliability {
namespace {

// The index picks the kind modulo 3 and the operation modulo 2, so 12 cases run each of the 6
// pairs twice.
constexpr int CASES = 12;
constexpr unsigned long WAIT_MS = 120000;
const std::string BUCKET = "photos";
const std::string TRASH = ".wayfold-trash/";
const std::string RECORD = "/record.json";
// Sent as the message of every refused request, so that any trace of it in the run's final text
// proves that a service's own words got through.
const std::string RAW_TEXT = "raw service text AKIA-NOT-FOR-USERS";
const std::array<QString, 3> KINDS{QStringLiteral("s3"), QStringLiteral("r2"), QStringLiteral("b2")};

// How an entry is made to fail. A restore's `record` is an unreadable
// record; a purge's, its record's delete refused.
enum class Fault { none, refused, record };

// Everything random about a case is settled in here when the table is built; `run_case` draws
// nothing itself.
struct BatchSpec {
    QString kind;
    BatchTrashOperation operation = BatchTrashOperation::restore;
    std::vector<Fault> faults;  // one per entry, "e0.txt", "e1.txt", …
};

QString entry_name(std::size_t index)
{
    return QStringLiteral("e%1.txt").arg(index);
}

// The key of the Trash entry ("….wayfold-trash/<id>") whose stored file is `name`.
std::string entry_of(const test::S3TestServer& server, const QString& name)
{
    // The leading slash and folder make the match cover the whole file name.
    // `.wayfold-trash/7/files/e0.txt` with `e0.txt` gives `.wayfold-trash/7`. The size test comes
    // before the subtraction, which would wrap around for a shorter key. No match gives an empty
    // string.
    const std::string stored = "/files/" + name.toStdString();
    for (const std::string& key : server.keys(BUCKET)) {
        if (key.rfind(TRASH, 0) == 0 && key.size() > stored.size()
            && key.compare(key.size() - stored.size(), std::string::npos, stored) == 0)
            return key.substr(0, key.size() - stored.size());
    }
    return {};
}

// The keys below the entry, with their bytes.
QMap<std::string, std::string> entry_keys(const test::S3TestServer& server, const std::string& entry)
{
    QMap<std::string, std::string> found;
    for (const std::string& key : server.keys(BUCKET)) {
        // The slash after the entry keeps out another entry whose id merely begins with this one.
        if (key.rfind(entry + '/', 0) == 0) {
            if (const auto object = server.object(BUCKET, key))
                found.insert(key, object->data);
        }
    }
    return found;
}

// A failure is the expected ending of these runs, so the initial `end` could pass for a real one;
// `ended` tells whether the signal ever came.
struct BatchRun {
    JobEnd end = JobEnd::failure(JobErrorKind::other, QStringLiteral("never ended"));
    QStringList reports;
    bool ended = false;
};

BatchRun run_batch(ConnectionStore& store, const ConnectionEntry& entry, BatchTrashOperation operation)
{
    CloudActionWorker worker([&](ProgressReporter& report) { batch_trash(store, {entry}, operation, report); });
    BatchRun run;
    // Both run on the worker's thread, before wait() returns.
    QObject::connect(&worker, &CloudActionWorker::progress, [&run](const QString& text) { run.reports.append(text); });
    QObject::connect(&worker, &Job::ended, [&run](const JobEnd& end) {
        run.end = end;
        run.ended = true;
    });
    worker.start();
    // The second wait has no limit on purpose of the thread's writes: they go into `run`, so the
    // worker must have finished before `run` is returned.
    if (!worker.wait(WAIT_MS)) {
        worker.cancel();
        worker.wait();
    }
    return run;
}

// Fills the Trash while the server still answers normally, then sets the faults and the lines they
// should cause, takes a snapshot, runs the batch and compares. The order matters: a fault set
// earlier could hit the set-up's own requests, and a snapshot taken earlier would miss the spoiled
// records.
void run_case(const BatchSpec& spec, Findings& found)
{
    const bool restore = spec.operation == BatchTrashOperation::restore;
    test::WritableConnection connection(spec.kind);
    test::S3TestServer& server = connection.server();
    std::vector<std::string> entries;
    for (std::size_t index = 0; index < spec.faults.size(); ++index) {
        const QString name = entry_name(index);
        // The name doubles as the content, so a restored object can later be checked against its
        // own name.
        server.put_object(BUCKET, name.toStdString(), name.toStdString());
        connection.provider()->trash(name);
        entries.push_back(entry_of(server, name));
        if (entries.back().empty()) {
            found.fail(QStringLiteral("“%1” did not reach the Trash to begin with").arg(name));
            return;
        }
    }
    const QString display = connection_display_name(*connection.store->entry(connection.id));
    const QString denied =
        QStringLiteral("Access was denied or credentials expired. Check scoped permissions and reconnect.");
    QStringList expected_lines;
    int failing = 0;
    for (std::size_t index = 0; index < spec.faults.size(); ++index) {
        const std::string& entry = entries[index];
        const QString name = entry_name(index);
        switch (spec.faults[index]) {
        case Fault::none:
            // Goes on to the next entry and so skips the count of failing ones at the end of the
            // loop.
            continue;
        case Fault::refused:
            // A restore is stopped at writing the original name back, a purge at deleting the
            // stored file.
            if (restore)
                server.fail({.count = 1000, .method = "PUT", .key = name.toStdString()}, 403, "AccessDenied", RAW_TEXT);
            else
                server.fail({.count = 1000, .method = "DELETE", .key = entry + "/files/" + name.toStdString()}, 403,
                            "AccessDenied", RAW_TEXT);
            expected_lines.append(display + QStringLiteral(": ") + denied);
            break;
        case Fault::record:
            if (restore) {
                // The spoiled record is part of the snapshot taken below, so the entry must still
                // hold exactly these bytes after the run.
                server.put_object(BUCKET, entry + RECORD, "not a record");
                expected_lines.append(display + QStringLiteral(": Invalid Trash record."));
            } else {
                server.fail({.count = 1000, .method = "DELETE", .key = entry + RECORD}, 403, "AccessDenied", RAW_TEXT);
                expected_lines.append(display + QStringLiteral(": ") + denied);
            }
            break;
        }
        ++failing;
    }
    std::vector<QMap<std::string, std::string>> before;
    for (const std::string& entry : entries)
        before.push_back(entry_keys(server, entry));

    const BatchRun run = run_batch(*connection.store, *connection.store->entry(connection.id), spec.operation);
    server.clear_faults();
    found.ending = run.end.succeeded() ? QStringLiteral("succeeded") : run.end.message();
    if (!run.ended) {
        ++found.crashes;
        found.fail(QStringLiteral("the run never ended"));
        return;
    }

    // With 5 entries of which 2 fail, the first line must read \"3 Trash item(s) processed; some
    // items remain.\"
    const int processed = int(spec.faults.size()) - failing;
    if (!run.end.failed())
        found.fail(QStringLiteral("a run with failing entries did not fail"));
    QStringList lines = run.end.message().split(u'\n');
    const QString head = lines.isEmpty() ? QString() : lines.takeFirst();
    if (head != QStringLiteral("%1 Trash item(s) processed; some items remain.").arg(processed))
        found.fail(QStringLiteral("the count reads “%1”").arg(head));
    // Sorting takes the order of processing out of the comparison but keeps duplicates. The lines
    // carry the connection's name and not the entry's, so three refused entries must give the same
    // line three times.
    lines.sort();
    expected_lines.sort();
    if (lines != expected_lines)
        found.fail(QStringLiteral("the failures listed are “%1”, not one line for each").arg(lines.join(" | ")));
    if (run.end.message().contains(QString::fromStdString(RAW_TEXT)))
        found.fail(QStringLiteral("a service's raw text reached the user"));

    const QString reached = display + QStringLiteral(": ")
        + (restore ? QStringLiteral("Restoring “") : QStringLiteral("Permanently deleting “"));
    // Failing entries count too, since each is announced when it is reached, before its outcome is
    // known.
    const auto reports = std::count_if(run.reports.cbegin(), run.reports.cend(),
                                       [&](const QString& text) { return text.startsWith(reached); });
    if (reports != qsizetype(entries.size()))
        found.fail(QStringLiteral("%1 of %2 entries were reported as reached").arg(reports).arg(entries.size()));
    if (run.reports.isEmpty() || run.reports.last() != QStringLiteral("%1 Trash item(s) processed.").arg(processed))
        found.fail(QStringLiteral("the last report is not the count"));

    for (std::size_t index = 0; index < entries.size(); ++index) {
        const QString name = entry_name(index);
        const auto original = server.object(BUCKET, name.toStdString());
        const QMap<std::string, std::string> now = entry_keys(server, entries[index]);
        if (spec.faults[index] == Fault::none) {
            // A restore leaves the entry in Trash: the original must be back with its content, and
            // the keys below the entry must be unchanged. A purge must leave no key below the
            // entry.
            const bool done = restore ? original && original->data == name.toStdString() && now == before[index]
                                      : now.isEmpty();
            if (!done) {
                ++found.files_lost;
                found.fail(QStringLiteral("“%1” passed but was not %2").arg(name, restore ? "restored" : "purged"));
            }
            continue;
        }
        if (restore && original)
            found.fail(QStringLiteral("“%1” failed but was restored").arg(name));
        const std::string record = entries[index] + RECORD;
        // After a failed restore the whole entry must be as it was. After a failed purge only the
        // record is required, because the stored file may already have been deleted when the
        // record's delete was refused.
        if (!now.contains(record) || now.value(record) != before[index].value(record)
            || (restore && now != before[index])) {
            ++found.files_lost;
            found.fail(QStringLiteral("“%1” failed but is no longer in Trash as it was").arg(name));
        }
    }
}

}  // namespace

std::vector<Case> named_batch_trash_cases(QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (int index = 0; index < CASES; ++index) {
        BatchSpec spec;
        spec.kind = KINDS[std::size_t(index) % KINDS.size()];
        spec.operation = index % 2 ? BatchTrashOperation::permanently_delete : BatchTrashOperation::restore;
        // `bounded(5)` gives 0 to 4, hence 3 to 7 entries, always enough for one that fails and
        // one that passes.
        const auto count = std::size_t(3 + random.bounded(5));
        const auto fault = [&random] { return random.bounded(2) ? Fault::refused : Fault::record; };
        // One entry in three fails; at least one fails and at least one passes.
        for (std::size_t entry = 0; entry < count; ++entry)
            spec.faults.push_back(random.bounded(3) == 0 ? fault() : Fault::none);
        const auto first = std::size_t(random.bounded(int(count)));
        spec.faults[first] = fault();
        // The offset runs from 1 to count - 1, so the entry forced to pass is never the one just
        // forced to fail. With 5 entries, `first` at 3 and a draw of 2, it is (3 + 1 + 2) % 5 = 1.
        spec.faults[(first + 1 + random.bounded(int(count) - 1)) % count] = Fault::none;
        // Counted only after both forced changes, as either may alter the number that goes into
        // the case's name.
        const auto failing = std::count_if(spec.faults.begin(), spec.faults.end(),
                                           [](Fault fault) { return fault != Fault::none; });
        const bool restore = spec.operation == BatchTrashOperation::restore;
        cases.push_back({QStringLiteral("%1 of %2 Trash entries on %3, %4 failing")
                             .arg(restore ? "Restore All" : "Permanently Delete All")
                             .arg(count)
                             .arg(spec.kind)
                             .arg(failing),
                         [spec](Findings& found) { run_case(spec, found); }});
    }
    return cases;
}

}  // namespace cvn::reliability
