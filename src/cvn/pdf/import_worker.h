// Reads Folivo's sources off the GUI thread into a session of their own.
#pragma once

#include "cvn/job.h"
#include "cvn/pdf/pdf_session.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace cvn::platform {
class OfficeConverter;
}  // namespace cvn::platform

namespace cvn::pdf {

// A path the import could not take, with the reason shown to the user;
// "SIGNED_PDF" for a signed PDF refused without allow_signed.
struct ImportFailure {
    QString path;
    QString message;
};

// Adds every path in order with add_source; one failure per bad path, the
// others imported. The job succeeds however many paths failed; a cancel
// (shut-down) stops the running Office export and ends it cancelled, and the
// caller merges nothing. Runs once.
class ImportWorker : public Job {
    Q_OBJECT

public:
    // No converter: LibreOffice's.
    ImportWorker(QStringList paths, std::optional<QList<int>> selected = std::nullopt, bool allow_signed = false,
                 std::shared_ptr<const platform::OfficeConverter> converter = nullptr, QObject* parent = nullptr);
    // Never destroys a running thread: a worker still at work is cancelled
    // and waited for (the Office export ends within a moment).
    ~ImportWorker() override;

    const QStringList paths;
    const std::optional<QList<int>> selected;
    const bool allow_signed;

    // After a successful `ended`: the new session and the failures in path order.
    const PdfSession& session() const { return session_; }
    const QList<ImportFailure>& errors() const { return errors_; }

protected:
    void work() override;

private:
    std::shared_ptr<const platform::OfficeConverter> converter_;
    PdfSession session_;
    QList<ImportFailure> errors_;
};

}  // namespace cvn::pdf
