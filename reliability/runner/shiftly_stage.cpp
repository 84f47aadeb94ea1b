/*
 * Runs one conversion of noise photos to a PDF, optionally followed by an upload, and checks what
 * is left behind. The constructor writes the photos once, and run() reuses them for each case
 * under a fresh number that names both the case's folder and its key prefix. The conversion always
 * comes first; a cloud case arms its fault and uploads only if that succeeded. The checks then
 * compare the message, the staged PDF, the stored object and the output folder, and cleanup comes
 * last because they read those very files.
 */
#include "shiftly_stage.h"

#include "storage/builtin/cloud_buckets_provider.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_staging.h"
#include "studios/document/document_upload_worker.h"
#include "support/fixtures/pdf_inspection.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <optional>
#include <stdexcept>

namespace cvn::reliability {
namespace {

constexpr const char* BUCKET = TransferStage::BUCKET;
constexpr int PHOTOS = 5;
constexpr QSize PHOTO_SIZE(1600, 1100);
// Taken from the upload worker itself, so the check on the message's ending follows any change of
// its wording.
const QString RETAINED = QString::fromLatin1(studios::DocumentUploadWorker::KEPT_NOTE);

// Noise compresses badly, so five small photos make a PDF past one part.
QString write_noise_photo(const QString& path, quint32 seed)
{
    QImage image(PHOTO_SIZE, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on each run.
    QRandomGenerator random(seed);
    // Format_RGB32 has four bytes per pixel, so width() 32-bit values fill exactly one row.
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    if (!image.save(path, "jpg", 95))
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
    return path;
}

// A file that cannot be opened gives the same empty result as an empty one; run() counts both as a
// missing PDF.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `job` to its end on its own thread and gives how it ended.
JobEnd run_job(Job& job)
{
    JobEnd end;
    // The direct connection stores the result on the thread that emits it. A queued call would
    // need this thread's event loop, which does not turn while wait() blocks, and `end` would be
    // returned unset.
    QObject::connect(&job, &Job::ended, &job, [&end](const JobEnd& ended) { end = ended; }, Qt::DirectConnection);
    job.start();
    job.wait();
    return end;
}

}  // namespace

ShiftlyStage::ShiftlyStage(std::shared_ptr<TransferStage> cloud)
    : cloud_(std::move(cloud))
{
    for (int i = 0; i < PHOTOS; ++i)
        photos_ << write_noise_photo(root_.path(QStringLiteral("photo%1.jpg").arg(i)), quint32(i + 1));
}

void ShiftlyStage::run(const ShiftlyCase& spec, Findings& findings)
{
    // The slash closes the prefix: "s1/" does not match the keys of case 10, which start with
    // "s10/".
    const int number = ++cases_;
    const std::string prefix = "s" + std::to_string(number) + "/";
    const std::string key = prefix + "out/report.pdf";
    const QString case_folder = (spec.local_root.isEmpty() ? root_.path() : spec.local_root)
                              + QStringLiteral("/s%1").arg(number);
    QDir().mkpath(case_folder);

    // The local PDF, or the staged copy an upload sends.
    QString job_path = case_folder + QStringLiteral("/report.pdf");
    // Stays empty for a local output, which the cleanup relies on.
    QString staging;
    if (spec.cloud) {
        staging = studios::make_document_staging_folder();
        job_path = staging + QStringLiteral("/report.pdf");
    }
    JobEnd converted;
    QString written;
    {
        // Held for this block only, so a filler file or a size limit is released before the upload
        // and the checks. It is declared before the worker and thus outlives it.
        const std::shared_ptr<void> held = spec.during ? spec.during() : nullptr;
        studios::DocumentConversionWorker conversion(photos_, job_path);
        converted = run_job(conversion);
        written = conversion.written();
    }
    // Empty when no upload ran: a local output, or a conversion that failed.
    std::optional<JobEnd> uploaded;
    QString upload_text;
    if (converted.succeeded() && spec.cloud) {
        if (spec.fault)
            spec.fault(cloud_->server(), key);
        const auto provider = std::make_shared<CloudBucketsProvider>(cloud_->account());
        studios::DocumentUploadWorker upload([provider] { return provider; }, written,
                                             QString::fromLatin1(BUCKET) + u'/' + QString::fromStdString(key));
        uploaded = run_job(upload);
        upload_text = upload.completed_text(*uploaded);
        // The server is shared between cases, so a fault left armed would strike the next one.
        cloud_->server().clear_faults();
    }
    const JobEnd& end = uploaded ? *uploaded : converted;
    findings.ending = end.succeeded() ? QStringLiteral("the run succeeded") : "the run failed: " + end.message();
    if (end.succeeded() && (spec.expect == Expect::failure || spec.expect == Expect::connection_failure))
        findings.fail(QStringLiteral("a fault that must fail reported success"));
    // Expect::failure accepts any kind of error; connection_failure also demands the right kind.
    if (!end.succeeded() && spec.expect == Expect::connection_failure && end.kind() != JobErrorKind::connection)
        findings.fail(QStringLiteral("a lost connection reported as another failure: ") + end.message());

    const QByteArray pdf = read_all(written);
    findings.figure = QStringLiteral("PDF of %1 bytes").arg(pdf.size());
    if (uploaded && !uploaded->succeeded()) {
        if (!upload_text.endsWith(RETAINED + written))
            findings.fail(QStringLiteral("the failure does not end with the staged PDF: ") + upload_text);
        if (upload_text.contains(QLatin1String("request id")) || upload_text.contains(QLatin1String("Object:")))
            findings.fail(QStringLiteral("a raw service text reached the message: ") + upload_text);
        if (pdf.isEmpty())
            findings.fail(QStringLiteral("the staged PDF named in the message is gone: ") + written);
    }
    if (spec.cloud) {
        // Checked after a failed run too: an absent object or a whole one is then fine, a
        // differing one never is.
        if (const std::optional<test::StoredObject> object = cloud_->server().object(BUCKET, key)) {
            if (QByteArray::fromStdString(object->data) != pdf) {
                ++findings.half_written;
                findings.fail(QStringLiteral("the object at the PDF's key is not the whole staged PDF"));
            }
        } else if (end.succeeded()) {
            ++findings.files_lost;
            findings.fail(QStringLiteral("an upload that succeeded left no object"));
        }
        for (const test::UnfinishedUpload& open : cloud_->server().unfinished_uploads()) {
            // rfind with position 0 tests for a leading prefix, which leaves out uploads of other
            // cases.
            if (open.key.rfind(prefix, 0) == 0) {
                ++findings.open_uploads;
                findings.fail(QStringLiteral("an upload left open: ") + QString::fromStdString(open.key));
            }
        }
    }
    // A local output: the PDF whole after a success, absent after a failure,
    // and nothing beside it either way.
    const QStringList beside = QDir(case_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // A cloud case expects an empty folder even after a success, because its PDF lies in the
    // staging folder.
    const QStringList expected = !spec.cloud && converted.succeeded() ? QStringList{QStringLiteral("report.pdf")}
                                                                      : QStringList{};
    if (beside != expected) {
        for (const QString& name : beside) {
            if (name.endsWith(QLatin1String(".part")))
                ++findings.part_files;
            else if (!converted.succeeded())
                ++findings.half_written;
        }
        findings.fail(QStringLiteral("the output folder holds [%1]").arg(beside.join(", ")));
    }
    if (converted.succeeded()) {
        if (const QString broken = test::pdf_check_failure(written); !broken.isEmpty()) {
            ++findings.half_written;
            findings.fail(QStringLiteral("the PDF of a conversion that succeeded is not whole: ") + broken);
        }
    }

    // QDir treats an empty path as the working directory, so without this test a local case would
    // delete that.
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();
    QDir(case_folder).removeRecursively();
    for (const std::string& stored : cloud_->server().keys(BUCKET)) {
        if (stored.rfind(prefix, 0) == 0)
            cloud_->server().delete_object(BUCKET, stored);
    }
}

}  // namespace cvn::reliability
