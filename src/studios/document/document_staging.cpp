/*
 * Makes the staging folder in two steps, the shared parent first and then a child named by a fresh
 * UUID, so that two PDFs of the same name never meet.
 */
#include "studios/document/document_staging.h"

#include "cvn/platform/private_folder.h"
#include "cvn/platform/private_temp_folder.h"

#include <QUuid>

#include <unistd.h>

namespace cvn::studios {

QString make_document_staging_folder()
{
    const QString outputs = platform::private_temp_folder() + QStringLiteral("/Document Output");
    platform::ensure_private_folder(outputs, ::getuid());
    const QString folder = outputs + u'/' + QUuid::createUuid().toString(QUuid::Id128);
    platform::ensure_private_folder(folder, ::getuid());
    return folder;
}

}  // namespace cvn::studios
