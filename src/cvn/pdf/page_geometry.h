// A source page's boxes and rotation, read as the renderer reads them, so the
// rendered size always matches the session's display size.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <qpdf/QPDFPageObjectHelper.hh>

namespace cvn::pdf {

// The media box, or US Letter (612 × 792) when it is missing or empty; the
// crop box clipped to it, or the media box when the crop box is missing or
// the clip leaves nothing.
Box crop_box_of(QPDFPageObjectHelper page);

// The effective /Rotate cut to whole quarter turns toward zero, then reduced
// to 0, 90, 180 or 270: 45 → 0, 135 → 90, −90 → 270, 450 → 90.
int rotation_of(QPDFPageObjectHelper page);

}  // namespace cvn::pdf
