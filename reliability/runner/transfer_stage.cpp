#include "transfer_stage.h"

#include "support/fixtures/transfer_recorder.h"
#include "transfers/transfer_job.h"
#include "transfers/transfer_run_outcome.h"
#include "transfers/transfer_worker.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace cvn::reliability {
namespace {

using test::TransferSide;

constexpr char OUTSIDE_KEY[] = "outside/sentinel.bin";
constexpr char OUTSIDE_FILE[] = "outside/sentinel.bin";

// Bytes that differ from case to case and between a target's old and new item.
QByteArray case_bytes(qint64 size, quint32 salt)
{
    std::vector<quint32> words(std::size_t(size / 4 + 1));
    QRandomGenerator(salt).fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), size);
}

// The item's files relative to its folder: one file, or a folder in two levels.
QStringList item_files(const TransferCase& spec, const QString& item)
{
    if (spec.files == 0)
        return {item};
    QStringList files;
    for (int i = 0; i < spec.files; ++i)
        files.push_back(item + (i % 2 ? QStringLiteral("/sub/f%1.bin") : QStringLiteral("/f%1.bin")).arg(i));
    return files;
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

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
    server().put_object(BUCKET, OUTSIDE_KEY, "not to be touched");
    write_file(root_.path(OUTSIDE_FILE), "not to be touched");
}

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
    const auto put = [&](TransferSide side, const QString& folder, const QString& path, const QByteArray& bytes) {
        if (side == TransferSide::local)
            write_file(folder + '/' + path, bytes);
        else
            server().put_object(BUCKET, (layout.prefix + folder + path).toStdString(), bytes.toStdString());
    };
    const QStringList files = item_files(spec, layout.item);
    for (int i = 0; i < files.size(); ++i) {
        put(spec.from, spec.from == TransferSide::local ? layout.local_source : QStringLiteral("/src/"), files[i],
            case_bytes(spec.size, quint32(cases_ * 1000 + i)));
        if (spec.replaces)
            put(spec.to, spec.to == TransferSide::local ? layout.local_target : QStringLiteral("/dst/"), files[i],
                case_bytes(spec.size / 2 + 1, quint32(cases_ * 1000 + i + 500)));
    }
    if (spec.files > 0 && spec.from == TransferSide::cloud) {
        for (const char* marker : {"/src/tree/", "/src/tree/sub/"})
            server().put_object(BUCKET, (layout.prefix + marker).toStdString(), {});
    }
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

TransferStage::Before TransferStage::take_before(const TransferCase& spec, const Layout& layout) const
{
    const QStringList mine{layout.prefix + "/src/", layout.prefix + "/dst/"};
    return {source_digest(spec, layout), target_digest(spec, layout), outside_of(local_digest(root_.path()), mine),
            outside_of(local_digest(layout.target_root), mine), outside_of(cloud_digest(*server_.own(), BUCKET, {}), mine)};
}

void TransferStage::run(const TransferCase& spec, Findings& findings)
{
    ++cases_;
    server().clear_faults();
    const Layout layout = layout_of(spec);
    seed(spec, layout);
    const Before before = take_before(spec, layout);

    auto worker = test::cloud_transfer(server_, spec.from, spec.to, {test::transfer_item(layout.item, spec.files > 0)},
                                       layout.source_folder, layout.target_folder, spec.operation);
    if (spec.fault)
        spec.fault({server(), *worker, (layout.prefix + '/').toStdString()});
    std::shared_ptr<void> held = spec.during ? spec.during() : nullptr;
    test::TransferRecorder recorded(*worker);
    if (spec.cancel_after) {
        TransferWorker* job = worker.get();
        QTimer::singleShot(*spec.cancel_after, &recorded, [job] { job->cancel(); });
    }
    if (!recorded.run(spec.timeout_ms)) {
        ++findings.crashes;
        findings.fail(QStringLiteral("the job did not end within %1 s").arg(spec.timeout_ms / 1000));
        worker->cancel();
        if (!worker->wait(60000)) {
            std::fprintf(stderr, "a hung job ignores its cancel; stopping the run\n");
            std::_Exit(2);
        }
    }
    held.reset();
    server().clear_faults();
    if (recorded.completions != 1)
        findings.fail(QStringLiteral("the job reported its end %1 times").arg(recorded.completions));
    check_bytes(spec, layout, before, recorded.end, findings);
    check_leftovers(layout, before, findings);

    const JobEnd& end = recorded.end;
    TransferJob job;
    job.items = {test::transfer_item(layout.item, spec.files > 0)};
    job.operation = spec.operation;
    job.status = transfer_end_status(end);
    const auto summary = TransferRunOutcome().job_ended(job, end.succeeded(), end.message(), false);
    if (!end.succeeded() && (end.message().isEmpty() || summary->ok || !summary->status_text.contains(end.message())))
        findings.fail(QStringLiteral("the status line does not carry the failure: \"%1\"").arg(summary->status_text));
    if (end.succeeded() && spec.expect != Expect::either)
        findings.fail(QStringLiteral("reported success under a fault that must end the job"));
    if (spec.expect == Expect::connection_failure && end.failed() && end.kind() != JobErrorKind::connection)
        findings.fail(QStringLiteral("a lost connection reported as another failure: ") + end.message());
    findings.ending = QStringLiteral("the job ") + end_text(end);
    if (!findings.holds())
        findings.fail(findings.ending);
    remove_case(layout);
}

void TransferStage::check_bytes(const TransferCase& spec, const Layout& layout, const Before& before,
                                const JobEnd& end, Findings& findings) const
{
    const SideDigest source = source_digest(spec, layout);
    const SideDigest target = target_digest(spec, layout);
    const bool move = spec.operation == TransferOperation::cut;
    for (const auto& [path, sha] : target) {
        if (is_part_file(path))
            continue;
        const auto fresh = before.source.find(path);
        const auto old = before.target.find(path);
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
            if (!move || !whole_copy) {
                ++findings.files_lost;
                findings.fail(QStringLiteral("source %1 is gone without its whole copy").arg(path));
            }
        } else if (kept->second != sha) {
            ++findings.files_lost;
            findings.fail(QStringLiteral("source %1 was changed").arg(path));
        }
        if (end.succeeded() && !whole_copy)
            findings.fail(QStringLiteral("a success without the whole copy of %1").arg(path));
        if (end.succeeded() && move && kept != source.end())
            findings.fail(QStringLiteral("a move succeeded and kept its source %1").arg(path));
    }
    if (spec.link_in_target && spec.to == TransferSide::local && !QFileInfo(layout.local_target).isDir())
        findings.fail(QStringLiteral("the target folder is gone"));
}

void TransferStage::check_leftovers(const Layout& layout, const Before& before, Findings& findings) const
{
    const QStringList mine{layout.prefix + "/src/", layout.prefix + "/dst/"};
    const SideDigest local = local_digest(root_.path());
    const SideDigest target_root = local_digest(layout.target_root);
    const bool own_root = layout.target_root != root_.path();
    for (const SideDigest* side : {&local, own_root ? &target_root : nullptr}) {
        for (const auto& [path, sha] : side ? *side : SideDigest()) {
            if (is_part_file(path)) {
                ++findings.part_files;
                findings.fail(QStringLiteral("part file left: ") + path);
            }
        }
    }
    if (outside_of(local, mine) != before.local_outside || outside_of(target_root, mine) != before.target_root_outside)
        findings.fail(QStringLiteral("something outside the case's folders changed on the local disk"));
    if (outside_of(cloud_digest(*server_.own(), BUCKET, {}), mine) != before.cloud_outside)
        findings.fail(QStringLiteral("something outside the case's folders changed in the bucket"));
    for (const test::UnfinishedUpload& upload : server_.own()->unfinished_uploads()) {
        if (QString::fromStdString(upload.key).startsWith(layout.prefix + '/')) {
            ++findings.open_uploads;
            findings.fail(QStringLiteral("multipart upload of %1 left open").arg(QString::fromStdString(upload.key)));
        }
    }
}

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
