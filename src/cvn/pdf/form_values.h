// Writing the user's form values into a document being written.
#pragma once

#include <QMap>
#include <QString>

class QPDF;

namespace cvn::pdf {

// Sets each named field's /V (by fully qualified name), generates the normal
// appearance of text and choice fields and the state of buttons, as on
// unrotated pages: every /Rotate is 0 meanwhile and put back afterwards, also
// on failure. Fields the document lacks are ignored.
void update_form_values(QPDF& pdf, const QMap<QString, QString>& values);

}  // namespace cvn::pdf
