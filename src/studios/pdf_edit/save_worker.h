// Writes Folivo's new PDF: to a local path, or staged and uploaded
// create-only to a cloud folder.
#pragma once

#include "cvn/job.h"
#include "cvn/pdf/pdf_session.h"
#include "studios/output_upload.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cvn {
class StorageProvider;
}  // namespace cvn

namespace cvn::studios {

// Runs once: one file, created whole or not at all. A cancel stops only the
// upload (a quit must not wait on a stalled service), which then leaves
// nothing in the cloud and keeps the local copy, named as after a failure.
class SaveWorker : public Job {
    Q_OBJECT

public:
    // Called on the worker's thread; empty for a local save.
    using ProviderSource = std::function<std::shared_ptr<StorageProvider>()>;
    static constexpr char KEPT_NOTE[] = "\nEdited PDF retained locally: ";

    // `destination`: the local path, or for a cloud save the display text
    // ("Cloud:/…/name.pdf") reported back; `remote` the path in the provider.
    SaveWorker(pdf::PdfSession session, QString destination, std::optional<QSet<QString>> ids = std::nullopt,
               QObject* parent = nullptr, ProviderSource provider = {}, QString remote = {});

    const QString destination;
    const QString remote;

    // After `ended`: on success the created path (or `destination` for a
    // cloud save); on failure the PDF engine's and CloudWriteError's own
    // words, any other service failure in safe_error's, followed by KEPT_NOTE
    // and the local copy when one was written.
    QString completed_text(const JobEnd& end) const;

protected:
    void work() override;
    void clean_up() override;
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    const pdf::PdfSession session_;
    const std::optional<QSet<QString>> ids_;
    const bool to_cloud_;
    OutputUpload upload_;
    // Set on the worker's thread before `ended`: what a success created, and
    // the local copy a failed upload left.
    QString created_;
    QString kept_;
};

}  // namespace cvn::studios
