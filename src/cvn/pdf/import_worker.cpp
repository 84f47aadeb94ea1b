#include "cvn/pdf/import_worker.h"

#include "cvn/errors.h"
#include "cvn/pdf/add_source.h"
#include "cvn/platform/libreoffice_converter.h"

namespace cvn::pdf {
namespace {

// No known failure is left without its own words; this covers the rest.
constexpr char UNEXPECTED_FAILURE[] = "This file could not be opened.";
constexpr char IMPORT_CANCELLED[] = "The import was cancelled.";

}  // namespace

ImportWorker::ImportWorker(QStringList paths_, std::optional<QList<int>> selected_, bool allow_signed_,
                           std::shared_ptr<const platform::OfficeConverter> converter, QObject* parent)
    : Job(QString::fromLatin1(UNEXPECTED_FAILURE), parent)
    , paths(std::move(paths_))
    , selected(std::move(selected_))
    , allow_signed(allow_signed_)
    , converter_(converter ? std::move(converter) : platform::default_office_converter())
{
}

ImportWorker::~ImportWorker()
{
    cancel();
    wait();
}

void ImportWorker::work()
{
    // A cancel is seen between paths and, through the flag, inside an Office export.
    for (const QString& path : paths) {
        if (is_cancelled())
            throw CancelledError(QString::fromLatin1(IMPORT_CANCELLED));
        try {
            add_source(session_, path, *converter_, selected, allow_signed, &cancel_flag());
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            errors_.append({path, QString::fromUtf8(error.what())});
        } catch (...) {
            errors_.append({path, QString::fromLatin1(UNEXPECTED_FAILURE)});
        }
    }
}

}  // namespace cvn::pdf
