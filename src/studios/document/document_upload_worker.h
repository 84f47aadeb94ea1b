// Uploads Shiftly's staged PDF to its cloud folder without replacing
// anything there; the staged copy is never touched, so a failure can name it.
#pragma once

#include "cvn/job.h"
#include "studios/output_upload.h"

#include <QString>

namespace cvn::studios {

class DocumentUploadWorker : public Job {
    Q_OBJECT

public:
    // Called on the worker's thread; the window's shared provider of the
    // built-in cloud may be what it returns.
    using ProviderSource = OutputUpload::ProviderSource;

    static constexpr char KEPT_NOTE[] = "\nConverted PDF retained locally: ";

    // `staged` is the local PDF; `remote` its path in the provider.
    DocumentUploadWorker(ProviderSource provider_source, QString staged, QString remote, QObject* parent = nullptr);

    const QString staged;
    const QString remote;

    // After `ended`: the staged path on success; else the failure in the
    // provider's own words for a refusal (a taken name) or safe_error's,
    // followed by KEPT_NOTE and the staged path.
    QString completed_text(const JobEnd& end) const;

protected:
    // It cannot be cancelled: one file, created whole or not at all.
    void work() override;
    void clean_up() override;
    // The cloud's failures told apart: a lost connection is one.
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    // Its failure's text is set on the worker's thread before `ended`.
    OutputUpload upload_;
};

}  // namespace cvn::studios
