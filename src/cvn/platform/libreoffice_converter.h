// The Office export through LibreOffice in headless mode: one soffice process
// per export, on a private copy of the source, with a fresh profile, in its
// own process group that is killed at the time limit.
#pragma once

#include "cvn/platform/libreoffice_install.h"
#include "cvn/platform/office_converter.h"

#include <memory>

namespace cvn::platform {

struct OfficeTimeLimits {
    int conversion_seconds = 300;
    int preview_seconds = 60;
};

class LibreOfficeConverter : public OfficeConverter {
public:
    explicit LibreOfficeConverter(LibreOfficeInstall install = LibreOfficeInstall::debian(),
                                  OfficeTimeLimits limits = {});

    OfficeExportRun export_pdf(const QString& source, const QString& destination, OfficeApplication application,
                               OfficeExportPurpose purpose, const std::atomic_bool* cancelled) const override;

private:
    LibreOfficeInstall install_;
    OfficeTimeLimits limits_;
};

// The program's LibreOffice, shared by every thread.
std::shared_ptr<const OfficeConverter> default_office_converter();

}  // namespace cvn::platform
