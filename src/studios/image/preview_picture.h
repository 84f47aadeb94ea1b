// The picture the comparison preview shows of an image file.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace cvn {

// A preview never holds more than this on either side; larger images are
// reduced when loaded, so a 45-megapixel photo costs a screenful of memory.
inline constexpr int PREVIEW_MAX_SIDE = 2048;

struct PreviewPicture {
    // Upright, at most PREVIEW_MAX_SIDE on each side.
    QImage picture;
    // The image's own upright size.
    QSize size;
};

// Checked as for processing (open_source_image) and decoded already reduced,
// so the full-size pixels of a large photo are never held; throws the
// failures of the check and of decoding.
PreviewPicture load_preview_picture(const QString& path);

// What reads a preview picture; load_preview_picture in the program.
using PreviewLoader = std::function<PreviewPicture(const QString& path)>;

// Where the preview draws its two pictures: `picture` is the image's size,
// `target` its new size, the labels those of the two panels' pictures.
struct ComparisonSizes {
    QSize original;
    QSize adjusted;
};
ComparisonSizes comparison_sizes(QSize picture, QSize target, QSize original_label, QSize adjusted_label);

}  // namespace cvn
