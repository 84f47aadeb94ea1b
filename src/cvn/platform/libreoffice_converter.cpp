/*
 * Converts one document to PDF by running LibreOffice in a throwaway job folder. export_pdf checks
 * the install, lays out a seeded profile, an input and an output folder, copies the source in,
 * runs the program and moves the PDF to the destination. Failures around folders and files are
 * thrown as SystemFailure, while the fate of the process is returned in the OfficeExportRun. Each
 * call has its own job folder and only reads the converter's members.
 */
#include "cvn/platform/libreoffice_converter.h"

#include "cvn/platform/libreoffice_profile.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/process_group_run.h"
#include "cvn/platform/system_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <utility>

namespace cvn::platform {
namespace {

// Comma-separated, double-quoted, UTF-8, first line read as data: the same
// reading whatever the machine's locale.
constexpr char CSV_FILTER[] = "--infilter=CSV:44,34,76,1";

QString make_folder(const QString& parent, const QString& name)
{
    const QString folder = parent + '/' + name;
    // mkdir also fails when the folder already exists, so a returned folder is a new one. QDir
    // gives no errno, hence the fixed EACCES.
    if (!QDir().mkdir(folder))
        throw SystemFailure::on_path(EACCES, folder);
    return folder;
}

}  // namespace

LibreOfficeConverter::LibreOfficeConverter(LibreOfficeInstall install, OfficeTimeLimits limits)
    : install_(std::move(install))
    , limits_(limits)
{
}

OfficeExportRun LibreOfficeConverter::export_pdf(const QString& source, const QString& destination,
                                                 OfficeApplication application, OfficeExportPurpose purpose,
                                                 const std::atomic_bool* cancelled) const
{
    OfficeExportRun run;
    run.time_limit_seconds =
        purpose == OfficeExportPurpose::preview ? limits_.preview_seconds : limits_.conversion_seconds;
    if (!is_available(install_, application)) {
        run.unavailable = true;
        return run;
    }

    // Deleted with all its contents when this function returns or throws, so the PDF has to be
    // moved out before then.
    QTemporaryDir job(private_temp_folder() + QStringLiteral("/cvn-office-XXXXXX"));
    if (!job.isValid())
        throw SystemFailure::on_path(EACCES, job.path());
    const QString profile = make_folder(job.path(), QStringLiteral("profile"));
    seed_libreoffice_profile(profile);
    const QString input_folder = make_folder(job.path(), QStringLiteral("in"));
    const QString output_folder = make_folder(job.path(), QStringLiteral("out"));

    // The suite opens only this copy: no lock file appears beside the
    // original, and its name (quotes, blanks) or a read-only folder cannot
    // matter.
    const QString suffix = QFileInfo(source).suffix().toLower();
    // The fixed base name is what makes the result document.pdf below, and the suffix still tells
    // the format: REPORT.CSV is copied as document.csv.
    const QString copy = input_folder + QStringLiteral("/document.") + suffix;
    if (!QFile::copy(source, copy))
        throw SystemFailure::on_path(QFileInfo::exists(source) ? EACCES : ENOENT, source);

    // The profile option takes a URL, so the path is percent-encoded: a blank becomes %20.
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("-env:UserInstallation=") + QString::fromLatin1(QUrl::fromLocalFile(profile).toEncoded()),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), output_folder};
    if (suffix == QStringLiteral("csv"))
        arguments << QString::fromLatin1(CSV_FILTER);
    arguments << copy;

    const ProcessGroupRun process =
        run_process_group(install_.program, arguments, std::chrono::seconds(run.time_limit_seconds), cancelled);
    // Returning here, as for a process that did not start, leaves an existing destination
    // untouched.
    if (process.cancelled) {
        run.cancelled = true;
        return run;
    }
    if (!process.started) {
        run.unavailable = true;
        return run;
    }
    run.timed_out = process.timed_out;
    run.crashed = process.crashed;
    run.exit_code = process.exit_code;
    run.standard_output = QString::fromUtf8(process.standard_output);
    run.standard_error = QString::fromUtf8(process.standard_error);

    const QString written = output_folder + QStringLiteral("/document.pdf");
    // QFile::rename does not overwrite, so an existing file has to go first. It goes even when the
    // run wrote no PDF, so after a timeout or crash without output the destination is absent and
    // nothing is thrown.
    QFile::remove(destination);
    if (QFileInfo::exists(written) && !QFile::rename(written, destination))
        throw SystemFailure::on_path(EACCES, destination);
    return run;
}

std::shared_ptr<const OfficeConverter> default_office_converter()
{
    // Built on first use; the language runs this initialisation once even when several threads
    // arrive together.
    static const auto converter = std::make_shared<const LibreOfficeConverter>();
    return converter;
}

}  // namespace cvn::platform
