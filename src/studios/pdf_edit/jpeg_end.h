// Whether a JPEG file is whole. Qt's reader paints a cut-off JPEG's missing
// rows grey and reports success; this walk finds the cut without decoding.
#pragma once

#include <QByteArrayView>

namespace cvn::studios {

// Whether `bytes` run from the start-of-image marker to the end-of-image
// marker: the marker segments are stepped over by their lengths (so the end
// marker of a thumbnail inside them does not count) and each scan's coded
// data up to the marker that follows it.
bool jpeg_reaches_end(QByteArrayView bytes);

}  // namespace cvn::studios
