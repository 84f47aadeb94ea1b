/*
 * Runs one transfer case at a time, from its fixtures to its verdict, and writes what broke into
 * the caller's Findings. run() numbers the case, seeds its folders and digests both sides and
 * their surroundings, then hands over to run_job() for a job in this process or to after_kill()
 * for one in a child process. Both lead to check_bytes() and check_leftovers(), which hold the
 * disk and the bucket against those first digests. One Layout is passed along unchanged, so the
 * steps agree on paths, and cases_ keeps the names and bytes of successive cases apart.
 */
#include "transfer_stage.h"

#include "cvn/cloud/leftover_cleanup.h"
#include "support/fixtures/transfer_recorder.h"
#include "support/s3/held_requests.h"
#include "transfers/transfer_job.h"
#include "transfers/transfer_run_outcome.h"
#include "transfers/transfer_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cvn::reliability {
namespace {

using test::TransferSide;

constexpr char OUTSIDE_KEY[] = "outside/sentinel.bin";
constexpr char OUTSIDE_FILE[] = "outside/sentinel.bin";

// Bytes that differ from case to case and between a target's old and new item.
QByteArray case_bytes(qint64 size, quint32 salt)
{
    // Rounds up to whole words: 1000 bytes take 251 words (1004 bytes), and the copy below cuts
    // the surplus. The same size and salt give the same bytes again.
    std::vector<quint32> words(std::size_t(size / 4 + 1));
    QRandomGenerator(salt).fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), size);
}

// The item's files relative to its folder: one file, or a folder in two levels.
QStringList item_files(const TransferCase& spec, const QString& item)
{
    // Odd numbers go one level deeper: three files of "tree" are tree/f0.bin, tree/sub/f1.bin and
    // tree/f2.bin.
    if (spec.files == 0)
        return {item};
    QStringList files;
    for (int i = 0; i < spec.files; ++i)
        files.push_back(item + (i % 2 ? QStringLiteral("/sub/f%1.bin") : QStringLiteral("/f%1.bin")).arg(i));
    return files;
}

// Creates missing parent folders and throws on a failed open or a short write, since a truncated
// fixture would otherwise be digested as the expected state.
void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

// Holds the requests a case stalls, cancels the job 200 ms after the first
// arrives, and lets them go once the job has ended.
class StalledRequests {
public:
    StalledRequests(test::S3TestServer& server, const std::vector<test::RequestSelector>& which, TransferWorker& job)
    {
        // With nothing to stall no thread starts, and release() later finds neither a thread to
        // join nor a hold to drop.
        if (which.empty())
            return;
        // The holds must be complete before the thread starts, because it reads holds_ without a
        // lock.
        for (const test::RequestSelector& selector : which)
            holds_.push_back(std::make_unique<test::HeldRequests>(server, selector));
        // A direct connection takes the time in the thread that emits the signal. A queued one
        // would add the wait for an event loop to the measured delay.
        QObject::connect(&job, &TransferWorker::ended, &job,
                         [this] { ended_at_ = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
        canceller_ = std::thread([this, &job] {
            // Waits in slices of 50 ms so that release() can stop the thread even if the request
            // never comes.
            while (!job_gone_.load()) {
                // Only the first selector triggers the cancel; requests matching the others are
                // just held.
                if (holds_.front()->wait_for(1, std::chrono::milliseconds(50))) {
                    std::this_thread::sleep_for(CANCEL_AFTER_STALL);
                    // Taken before cancel(), so time spent inside that call counts towards the
                    // limit.
                    cancelled_at_ = std::chrono::steady_clock::now();
                    job.cancel();
                    return;
                }
            }
        });
    }
    ~StalledRequests() { release(); }
    StalledRequests(const StalledRequests&) = delete;
    StalledRequests& operator=(const StalledRequests&) = delete;

    // After the job ended: it ended cancelled, within a second of the cancel.
    void check(const JobEnd& end, Findings& findings)
    {
        // Joining the thread first makes cancelled_at_ final, so it can be read here without a
        // lock.
        release();
        // The default time point means that no cancel was sent. The case then fails, because it
        // never reached the stall it was meant to test.
        if (cancelled_at_ == std::chrono::steady_clock::time_point{}) {
            findings.fail(QStringLiteral("the request to stall never came"));
            return;
        }
        if (!end.cancelled())
            findings.fail(QStringLiteral("a job cancelled during a stall did not end cancelled"));
        // A cancel at 300 ms and an end at 1450 ms give 1150 ms, which is over the limit; exactly
        // 1000 ms still passes.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at_ - cancelled_at_);
        if (took > CANCEL_LIMIT)
            findings.fail(QStringLiteral("the job ended %1 ms after its cancel").arg(took.count()));
    }

private:
    static constexpr std::chrono::milliseconds CANCEL_AFTER_STALL{200};
    static constexpr std::chrono::milliseconds CANCEL_LIMIT{1000};

    // Runs from check() and again from the destructor, so a case that leaves early by an exception
    // still joins its thread. The second run finds nothing to join.
    void release()
    {
        // Set before the join, or a thread whose request never came would poll for ever. The holds
        // are dropped after the join because the thread may still be waiting on the first one.
        job_gone_ = true;
        if (canceller_.joinable())
            canceller_.join();
        for (auto& hold : holds_)
            hold->drop();
    }

    std::vector<std::unique_ptr<test::HeldRequests>> holds_;
    std::atomic<bool> job_gone_{false};
    std::thread canceller_;
    // Written by the canceller thread just before it cancels the job; still the default if it
    // never did.
    std::chrono::steady_clock::time_point cancelled_at_{};
    std::chrono::steady_clock::time_point ended_at_{};
};

QString end_text(const JobEnd& end)
{
    if (end.succeeded())
        return QStringLiteral("succeeded");
    return (end.cancelled() ? QStringLiteral("cancelled: ") : QStringLiteral("failed: ")) + end.message();
}

}  // namespace

TransferStage::TransferStage()
    : server_(test::S3Backend::own, {BUCKET})
{
    // Both sentinels lie outside the c<n>/ folders, so the "outside" digests notice a change to
    // them. The local one is also what a planted link points to, so a write through the link shows
    // up there.
    server().put_object(BUCKET, OUTSIDE_KEY, "not to be touched");
    write_file(root_.path(OUTSIDE_FILE), "not to be touched");
}

// Depends on cases_, so run() must have counted the case already. For case 3, a single file going
// up has the prefix "c3", the local source <root>/c3/src, the item "file.bin" and the target
// folder "vault/c3/dst". Both local paths are filled in even when one side is in the cloud.
TransferStage::Layout TransferStage::layout_of(const TransferCase& spec) const
{
    Layout layout;
    layout.prefix = QStringLiteral("c%1").arg(cases_);
    layout.local_source = root_.path(layout.prefix + "/src");
    layout.target_root = spec.target_root.isEmpty() ? root_.path() : spec.target_root;
    layout.local_target = layout.target_root + '/' + layout.prefix + "/dst";
    layout.item = spec.files == 0 ? QStringLiteral("file.bin") : QStringLiteral("tree");
    const QString cloud = QString::fromLatin1(BUCKET) + '/' + layout.prefix;
    layout.source_folder = spec.from == TransferSide::cloud ? cloud + "/src" : layout.local_source;
    layout.target_folder = spec.to == TransferSide::cloud ? cloud + "/dst" : layout.local_target;
    return layout;
}

void TransferStage::seed(const TransferCase& spec, const Layout& layout)
{
    QDir().mkpath(layout.local_source);
    QDir().mkpath(layout.local_target);
    // `folder` differs by side: a full local path, or the middle of a key. In case 3 the cloud
    // form joins "c3", "/src/" and "tree/f0.bin" into c3/src/tree/f0.bin.
    const auto put = [&](TransferSide side, const QString& folder, const QString& path, const QByteArray& bytes) {
        if (side == TransferSide::local)
            write_file(folder + '/' + path, bytes);
        else
            server().put_object(BUCKET, (layout.prefix + folder + path).toStdString(), bytes.toStdString());
    };
    const QStringList files = item_files(spec, layout.item);
    for (int i = 0; i < files.size(); ++i) {
        // The salts keep contents apart: in case 2, file 1 is made from 2001 and its older target
        // version from 2501. The ranges stay separate for up to 500 files in a case.
        put(spec.from, spec.from == TransferSide::local ? layout.local_source : QStringLiteral("/src/"), files[i],
            case_bytes(spec.size, quint32(cases_ * 1000 + i)));
        // The old item also has another length, 501 bytes against 1000, so old and new cannot be
        // equal.
        if (spec.replaces)
            put(spec.to, spec.to == TransferSide::local ? layout.local_target : QStringLiteral("/dst/"), files[i],
                case_bytes(spec.size / 2 + 1, quint32(cases_ * 1000 + i + 500)));
    }
    // Adds empty objects whose keys end in a slash for the two folders of the tree. The one for
    // "sub" is put even when a single file leaves that folder without any.
    if (spec.files > 0 && spec.from == TransferSide::cloud) {
        for (const char* marker : {"/src/tree/", "/src/tree/sub/"})
            server().put_object(BUCKET, (layout.prefix + marker).toStdString(), {});
    }
    // Left out when the case replaces, because a real file already has that name and the link
    // could not be made. Only the first file of the item is a link.
    if (spec.link_in_target && !spec.replaces && spec.to == TransferSide::local) {
        const QString link = layout.local_target + '/' + files.front();
        QDir().mkpath(QFileInfo(link).path());
        if (!QFile::link(root_.path(OUTSIDE_FILE), link))
            throw std::runtime_error("cannot plant the link " + link.toStdString());
    }
}

SideDigest TransferStage::source_digest(const TransferCase& spec, const Layout& layout) const
{
    return spec.from == TransferSide::local ? local_digest(layout.local_source)
                                            : cloud_digest(*server_.own(), BUCKET, layout.prefix + "/src/");
}

SideDigest TransferStage::target_digest(const TransferCase& spec, const Layout& layout) const
{
    return spec.to == TransferSide::local ? local_digest(layout.local_target)
                                          : cloud_digest(*server_.own(), BUCKET, layout.prefix + "/dst/");
}

// Must run after seed() and before the job, as later checks treat these digests as the truth. The
// target root gets its own digest because a case may place it outside the stage's folder.
TransferStage::Before TransferStage::take_before(const TransferCase& spec, const Layout& layout) const
{
    // These prefixes are relative, so the same two fit the stage's folder, the target root and the
    // bucket.
    const QStringList mine{layout.prefix + "/src/", layout.prefix + "/dst/"};
    return {source_digest(spec, layout), target_digest(spec, layout), outside_of(local_digest(root_.path()), mine),
            outside_of(local_digest(layout.target_root), mine), outside_of(cloud_digest(*server_.own(), BUCKET, {}), mine)};
}

void TransferStage::run(const TransferCase& spec, Findings& findings)
{
    // Counted first, since the layout and the salts both use the number.
    ++cases_;
    // Faults are cleared before seeding so that the fixtures do not run into those of an earlier
    // case.
    server().clear_faults();
    const Layout layout = layout_of(spec);
    seed(spec, layout);
    const Before before = take_before(spec, layout);
    if (spec.killed())
        after_kill(spec, layout, before, findings);
    else
        run_job(spec, layout, before, findings);
    // Adds how the job ended as one more line, giving the reader of a broken case its context. A
    // case that held gets no such line.
    if (!findings.holds())
        findings.fail(findings.ending);
    remove_case(layout);
}

JobEnd TransferStage::run_job(const TransferCase& spec, const Layout& layout, const Before& before, Findings& findings,
                              const Leftovers& tolerated)
{
    auto worker = test::cloud_transfer(server_, spec.from, spec.to, {test::transfer_item(layout.item, spec.files > 0)},
                                       layout.source_folder, layout.target_folder, spec.operation);
    // Armed after seeding and the first digests, so the fault meets the job and not the
    // preparation.
    if (spec.fault)
        spec.fault({server(), *worker, (layout.prefix + '/').toStdString()});
    std::shared_ptr<void> held = spec.during ? spec.during() : nullptr;
    test::TransferRecorder recorded(*worker);
    if (spec.cancel_after) {
        TransferWorker* job = worker.get();
        // The recorder is the timer's context and is destroyed before the worker, so a late timer
        // cannot call cancel() on a job that is gone.
        QTimer::singleShot(*spec.cancel_after, &recorded, [job] { job->cancel(); });
    }
    // The holds have to be in place before the job runs, or its first matching request could slip
    // past.
    StalledRequests stalls(server(), spec.stalled, *worker);
    if (!recorded.run(spec.timeout_ms)) {
        ++findings.crashes;
        findings.fail(QStringLiteral("the job did not end within %1 s").arg(spec.timeout_ms / 1000));
        // A job over its time is cancelled and given another minute to stop.
        worker->cancel();
        if (!worker->wait(60000)) {
            std::fprintf(stderr, "a hung job ignores its cancel; stopping the run\n");
            // Leaves without running destructors, because the worker and the objects tied to it
            // cannot be torn down while the job still runs.
            std::_Exit(2);
        }
    }
    // Ends the limit or filler before the checks, which have to read the disk under normal
    // conditions.
    held.reset();
    Leftovers allowed = tolerated;
    if (!spec.stalled.empty())
        stalls.check(recorded.end, findings);
    // An upload whose abort the server holds stays open, in the journal for the next start.
    if (std::any_of(spec.stalled.cbegin(), spec.stalled.cend(),
                    [](const test::RequestSelector& which) { return which.method == "DELETE"; }))
        allowed.uploads += leftovers_of(layout).uploads;
    // The checks below talk to the same server, so a remaining fault could distort their digests.
    server().clear_faults();
    // Catches both a missing end and a repeated one.
    if (recorded.completions != 1)
        findings.fail(QStringLiteral("the job reported its end %1 times").arg(recorded.completions));
    check_bytes(spec, layout, before, recorded.end, findings);
    check_leftovers(layout, before, findings, allowed);

    const JobEnd& end = recorded.end;
    TransferJob job;
    job.items = {test::transfer_item(layout.item, spec.files > 0)};
    job.operation = spec.operation;
    job.status = transfer_end_status(end);
    // Feeds the end through the program's own summary code, so the check covers the text a user
    // would see. An empty failure message breaks the rule too, since there would be nothing to
    // show.
    const auto summary = TransferRunOutcome().job_ended(job, end.succeeded(), end.message(), false);
    if (!end.succeeded() && (end.message().isEmpty() || summary->ok || !summary->status_text.contains(end.message())))
        findings.fail(QStringLiteral("the status line does not carry the failure: \"%1\"").arg(summary->status_text));
    // Only success is ruled out here, so a cancelled end passes for both kinds of expected
    // failure.
    if (end.succeeded() && (spec.expect == Expect::failure || spec.expect == Expect::connection_failure))
        findings.fail(QStringLiteral("reported success under a fault that must end the job"));
    if (!end.succeeded() && spec.expect == Expect::success)
        findings.fail(QStringLiteral("the faults were not overcome"));
    // The kind is compared only for a failed end; success was dealt with above, and a cancelled
    // job has no failure to classify.
    if (spec.expect == Expect::connection_failure && end.failed() && end.kind() != JobErrorKind::connection)
        findings.fail(QStringLiteral("a lost connection reported as another failure: ") + end.message());
    findings.ending = QStringLiteral("the job ") + end_text(end);
    return end;
}

// Drives the same transfer in a separate program, so that SIGKILL ends the job and not the
// campaign. Returns nothing if the kill ended it, otherwise the end the child came to by itself.
std::optional<JobEnd> TransferStage::run_killed_child(const TransferCase& spec, const Layout& layout,
                                                      Findings& findings)
{
    const auto side = [](TransferSide which) { return which == TransferSide::cloud ? "cloud" : "local"; };
    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() + "/reliability_transfer_driver");
    child.setArguments({side(spec.from), side(spec.to), spec.operation == TransferOperation::cut ? "move" : "copy",
                        layout.item, spec.files > 0 ? "1" : "0", layout.source_folder, layout.target_folder});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Shared, because the kill handed to the server may outlive this call or run before the child
    // has a process id.
    auto pid = std::make_shared<std::atomic<qint64>>(0);
    auto killed = std::make_shared<std::atomic<bool>>(false);
    const auto kill = [pid, killed] {
        // Zero means no child to kill. The test is essential: kill() with pid 0 would signal this
        // program's whole process group.
        if (const qint64 running = pid->load())
            killed->store(::kill(pid_t(running), SIGKILL) == 0);
    };
    // Armed before the start so that an early request of the child cannot be missed.
    if (spec.kill_at)
        spec.kill_at(server(), kill);
    child.start();
    if (!child.waitForStarted(30000))
        throw std::runtime_error("cannot start the transfer driver");
    pid->store(child.processId());
    // The child's first output marks the start, so kill_after counts from there and leaves out the
    // time to launch the program.
    const bool started = child.waitForReadyRead(60000);
    if (started && spec.kill_after && !child.waitForFinished(int(spec.kill_after->count())))
        kill();
    // waitForFinished() is false for a child that has already ended.
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(spec.timeout_ms)) {
        ++findings.crashes;
        findings.fail(QStringLiteral("the driven job did not end within %1 s").arg(spec.timeout_ms / 1000));
        kill();
        // Waits without limit, which a child that was sent SIGKILL should not draw out.
        child.waitForFinished(-1);
    }
    // From here a late kill does nothing; the system may already have given the old process id to
    // another process.
    pid->store(0);
    server().clear_faults();
    // Both conditions are needed. A crash without the kill is a finding, and a normal exit despite
    // the kill means that the signal came too late.
    if (child.exitStatus() == QProcess::CrashExit && killed->load())
        return std::nullopt;
    // Drops the first line, which only announced the start, and keeps the rest as the job's
    // message.
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).section('\n', 1).trimmed();
    if (child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0) {
        // Without the kill nothing was wrong: a crash, a sanitizer report or a failure is a finding.
        ++findings.crashes;
        findings.fail(QStringLiteral("the driven job ended on its own without success: ") + said);
    }
    return child.exitCode() == 0 && child.exitStatus() == QProcess::NormalExit
             ? JobEnd::success()
             : JobEnd::failure(JobErrorKind::other, said);
}

// Judges the state right after the kill, then the start-up clean-up, then a rerun of the same job.
// All three are measured against the `before` taken ahead of the first run.
void TransferStage::after_kill(const TransferCase& spec, const Layout& layout, const Before& before, Findings& findings)
{
    const std::optional<JobEnd> ended = run_killed_child(spec, layout, findings);
    findings.ending = ended ? QStringLiteral("the job ended before its kill: ") + end_text(*ended)
                            : QStringLiteral("the job was killed");
    // A killed job counts as failed, so the rules for success do not apply, but half-written
    // targets and lost sources are still findings.
    check_bytes(spec, layout, before, ended.value_or(JobEnd::failure(JobErrorKind::other, "killed")), findings);
    const Leftovers left = leftovers_of(layout);
    findings.part_files += int(left.part_files.size());
    findings.open_uploads += int(left.uploads.size());
    // Tolerates exactly what was just found, so in effect this checks only that nothing outside
    // the case changed.
    check_leftovers(layout, before, findings, left);

    // What the program does at its next start, then the same job again.
    const std::atomic<bool> never{false};
    cloud::clean_up_leftovers(server_.settings(), never, {});
    // What outlives the clean-up is reported in the ending and tolerated in the rerun, so the
    // rerun answers only for what it leaves itself.
    const Leftovers survivors = leftovers_of(layout);
    findings.ending += QStringLiteral(", leaving %1 part files and %2 open uploads, %3 and %4 after the start-up clean-up")
                           .arg(left.part_files.size())
                           .arg(left.uploads.size())
                           .arg(survivors.part_files.size())
                           .arg(survivors.uploads.size());
    // A move that got as far as deleting sources has no rerun; check_bytes
    // held what is gone to be whole in the target.
    if (source_digest(spec, layout) != before.source)
        return;
    // The copy keeps the rest of the case, so the rerun meets the same expectations, now inside
    // this process.
    TransferCase again = spec;
    again.kill_at = {};
    again.kill_after = {};
    // A separate record, because run_job() overwrites the ending and the rerun's lines need their
    // own prefix.
    Findings rerun;
    // Files the killed job had finished match the source digest in `before`, so they count as
    // whole new bytes here.
    const JobEnd end = run_job(again, layout, before, rerun, survivors);
    if (!end.succeeded())
        rerun.fail(QStringLiteral("the rerun after the kill did not succeed"));
    for (const QString& line : rerun.broken)
        findings.fail(QStringLiteral("rerun: ") + line);
    findings.files_lost += rerun.files_lost;
    findings.half_written += rerun.half_written;
    findings.part_files += rerun.part_files;
    findings.open_uploads += rerun.open_uploads;
    findings.crashes += rerun.crashes;
    findings.ending += QStringLiteral("; its rerun ") + end_text(end);
}

// Goes through the target first, where each real file must match its old or new digest, then
// through the original sources. Take a move of f0 and f1 that fails halfway: f0 may be gone if its
// copy is whole, and f1 must be unchanged. A copy may not lose either.
void TransferStage::check_bytes(const TransferCase& spec, const Layout& layout, const Before& before,
                                const JobEnd& end, Findings& findings) const
{
    const SideDigest source = source_digest(spec, layout);
    const SideDigest target = target_digest(spec, layout);
    const bool move = spec.operation == TransferOperation::cut;
    for (const auto& [path, sha] : target) {
        // Part files may be incomplete; check_leftovers() deals with them.
        if (is_part_file(path))
            continue;
        const auto fresh = before.source.find(path);
        const auto old = before.target.find(path);
        // Digests are keyed by the path below src or dst, so one path finds a file on both sides.
        // A target file unknown to both earlier digests fails as well.
        const bool is_new = fresh != before.source.end() && fresh->second == sha;
        const bool is_old = old != before.target.end() && old->second == sha;
        if (!is_new && !is_old) {
            ++findings.half_written;
            findings.fail(QStringLiteral("%1 holds neither its old nor its whole new bytes").arg(path));
        }
    }
    for (const auto& [path, sha] : before.source) {
        const auto copy = target.find(path);
        const bool whole_copy = copy != target.end() && copy->second == sha;
        const auto kept = source.find(path);
        if (kept == source.end()) {
            // Applies whatever the job's end was: a source may vanish only in a move, and only
            // with a whole copy in place.
            if (!move || !whole_copy) {
                ++findings.files_lost;
                findings.fail(QStringLiteral("source %1 is gone without its whole copy").arg(path));
            }
        } else if (kept->second != sha) {
            ++findings.files_lost;
            findings.fail(QStringLiteral("source %1 was changed").arg(path));
        }
        // Sources and copies are compared one by one, so a success that skipped a single file of a
        // folder is caught.
        if (end.succeeded() && !whole_copy)
            findings.fail(QStringLiteral("a success without the whole copy of %1").arg(path));
        if (end.succeeded() && move && kept != source.end())
            findings.fail(QStringLiteral("a move succeeded and kept its source %1").arg(path));
    }
    // Removing the planted link must not take the folder around it away.
    if (spec.link_in_target && spec.to == TransferSide::local && !QFileInfo(layout.local_target).isDir())
        findings.fail(QStringLiteral("the target folder is gone"));
}

TransferStage::Leftovers TransferStage::leftovers_of(const Layout& layout) const
{
    Leftovers left;
    // Both roots are often the same folder; the set then keeps each path once. The search covers
    // the whole roots, so a part file dropped outside the case's folders is found too.
    for (const QString& root : {root_.path(), layout.target_root}) {
        for (const auto& [path, sha] : local_digest(root)) {
            if (is_part_file(path))
                left.part_files.insert(root + '/' + path);
        }
    }
    for (const test::UnfinishedUpload& upload : server_.own()->unfinished_uploads()) {
        // The slash matters: without it "c1" would also match the uploads of "c10".
        if (QString::fromStdString(upload.key).startsWith(layout.prefix + '/'))
            left.uploads.insert(QString::fromStdString(upload.upload_id));
    }
    return left;
}

void TransferStage::check_leftovers(const Layout& layout, const Before& before, Findings& findings,
                                    const Leftovers& tolerated) const
{
    const QStringList mine{layout.prefix + "/src/", layout.prefix + "/dst/"};
    const Leftovers left = leftovers_of(layout);
    // Subtracting the sets leaves only new leftovers. If one of two part files was tolerated, the
    // other alone is counted.
    for (const QString& path : left.part_files - tolerated.part_files) {
        ++findings.part_files;
        findings.fail(QStringLiteral("part file left: ") + path);
    }
    for (const QString& upload : left.uploads - tolerated.uploads) {
        ++findings.open_uploads;
        findings.fail(QStringLiteral("multipart upload %1 left open").arg(upload));
    }
    if (outside_of(local_digest(root_.path()), mine) != before.local_outside
        || outside_of(local_digest(layout.target_root), mine) != before.target_root_outside)
        findings.fail(QStringLiteral("something outside the case's folders changed on the local disk"));
    if (outside_of(cloud_digest(*server_.own(), BUCKET, {}), mine) != before.cloud_outside)
        findings.fail(QStringLiteral("something outside the case's folders changed in the bucket"));
}

// Keeps the stage small for the next case and the "outside" digests free of old cases. The
// sentinels stay, as they are not under the prefix.
void TransferStage::remove_case(const Layout& layout)
{
    QDir(root_.path(layout.prefix)).removeRecursively();
    QDir(layout.target_root + '/' + layout.prefix).removeRecursively();
    const std::string prefix = (layout.prefix + '/').toStdString();
    for (const std::string& key : server().keys(BUCKET)) {
        if (key.compare(0, prefix.size(), prefix) == 0)
            server().delete_object(BUCKET, key);
    }
}

}  // namespace cvn::reliability
