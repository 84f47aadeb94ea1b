/*
 * Gives each application its display name and builds the unavailable error, whose text uses that
 * name while the enumerator stays readable through application().
 */
#include "cvn/platform/office_converter.h"

#include "cvn/platform/platform_texts.h"

namespace cvn::platform {

QString office_application_name(OfficeApplication application)
{
    switch (application) {
    case OfficeApplication::writer:
        return QStringLiteral("Writer");
    case OfficeApplication::calc:
        return QStringLiteral("Calc");
    case OfficeApplication::impress:
        return QStringLiteral("Impress");
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

OfficeUnavailableError::OfficeUnavailableError(OfficeApplication application)
    : OperationError(office_application_required(office_application_name(application)))
    , application_(application)
{
}

}  // namespace cvn::platform
