// Exporting an Office document to PDF through an office suite, behind an
// interface that tests replace. The LibreOffice implementation lives in
// libreoffice_converter.h.
#pragma once

#include "cvn/errors.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace cvn::platform {

// The suite's application that opens a document of one kind.
enum class OfficeApplication { writer, calc, impress };

// "Writer", "Calc", "Impress".
QString office_application_name(OfficeApplication application);

// Previews get a shorter time limit than conversions.
enum class OfficeExportPurpose { conversion, preview };

// The application is not installed. Callers match this type, never its text.
class OfficeUnavailableError : public OperationError {
public:
    explicit OfficeUnavailableError(OfficeApplication application);
    OfficeApplication application() const { return application_; }

private:
    OfficeApplication application_;
};

// The export ran past its time limit and was ended.
class OfficeTimeoutError : public OperationError {
    using OperationError::OperationError;
};

// What one export did, for the caller to judge.
struct OfficeExportRun {
    bool unavailable = false;    // the program or the application's module is missing; nothing ran
    bool timed_out = false;      // ended at the time limit
    bool cancelled = false;      // ended because the caller cancelled
    int time_limit_seconds = 0;  // the limit that applied
    bool crashed = false;        // ended by a signal
    int exit_code = 0;
    QString standard_output;
    QString standard_error;
};

class OfficeConverter {
public:
    OfficeConverter() = default;
    virtual ~OfficeConverter() = default;
    OfficeConverter(const OfficeConverter&) = delete;
    OfficeConverter& operator=(const OfficeConverter&) = delete;

    // Exports `source` with `application` to the PDF `destination` (an
    // absolute path in a folder the caller owns; a file there is replaced).
    // Blocks the calling thread, which may be any thread. The source itself
    // is never opened by the suite, only a private copy. Whether a PDF was
    // written is for the caller to look at; failures to prepare the run
    // (copying the source, making folders) throw OperationError. When
    // `cancelled` is given and seen set, the suite is ended at once and the
    // run says so.
    virtual OfficeExportRun export_pdf(const QString& source, const QString& destination,
                                       OfficeApplication application, OfficeExportPurpose purpose,
                                       const std::atomic_bool* cancelled) const = 0;
};

}  // namespace cvn::platform
