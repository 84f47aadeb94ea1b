// Where Shiftly writes a PDF bound for the cloud before uploading it: a
// folder of its own under the private temporary folder, so that the copy a
// failed upload keeps is the user's alone and named in the message.
#pragma once

#include <QString>

namespace cvn::studios {

// "<private temporary folder>/Document Output/<32 hex>", made 0700 (each
// step checked as the user's own). Throws SystemFailure.
QString make_document_staging_folder();

}  // namespace cvn::studios
