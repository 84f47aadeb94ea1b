/*
 * Loads a reduced picture for the comparison preview and works out how large the original and the
 * adjusted picture are drawn. Loading opens the file through open_source_image() for its checks
 * and upright size, then shrinks either the decoded pixels or the file itself. The drawing sizes
 * are plain arithmetic on the picture, its target size and the two labels.
 */
#include "studios/image/preview_picture.h"

#include "cvn/errors.h"
#include "studios/image/qt_image_bridge.h"
#include "studios/image/source_image.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

// The room around a picture inside its label, on each side together.
constexpr int PREVIEW_LABEL_PADDING = 12;

int preview_pixels(double value)
{
    return std::max(1, int(std::nearbyint(value)));
}

QSize room_in(QSize label)
{
    return {std::max(1, label.width() - PREVIEW_LABEL_PADDING), std::max(1, label.height() - PREVIEW_LABEL_PADDING)};
}

}  // namespace

PreviewPicture load_preview_picture(const QString& path)
{
    const SourceImage opened = open_source_image(path);
    const QSize size(opened.image.width(), opened.image.height());
    try {
        if (opened.decoded) {
            // The cap at 1.0 keeps small pictures from being enlarged. A 4096 × 3000 picture gets
            // 2048 / 4096 = 0.5 and becomes 2048 × 1500.
            const double scale = std::min(1.0, double(PREVIEW_MAX_SIDE) / std::max(size.width(), size.height()));
            vips::VImage shown = opened.image;
            if (scale < 1.0)
                shown = shown.resize(scale, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
            return {qimage_from_vips(shown), size};
        }
        // Reduced while it is read (a JPEG decodes at an eighth of its size
        // where that is enough) and turned upright by its orientation tag.
        const vips::VImage shown = vips::VImage::thumbnail(
            QFile::encodeName(path).constData(), PREVIEW_MAX_SIDE,
            vips::VImage::option()
                ->set("height", PREVIEW_MAX_SIDE)
                ->set("size", VIPS_SIZE_DOWN)
                ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        // `size` comes from the opened image, not from the reduced one, so the caller still learns
        // the full dimensions.
        return {qimage_from_vips(shown), size};
    } catch (const vips::VError& error) {
        throw OperationError(library_message(error));
    }
}

ComparisonSizes comparison_sizes(QSize picture, QSize target, QSize original_label, QSize adjusted_label)
{
    const QSize room = room_in(original_label);
    // One scale serves both pictures, so their sizes stay comparable. A 1000 × 500 picture in a
    // 512 × 262 label has room for 500 × 250, which gives 0.5.
    const double scale = std::min(double(room.width()) / picture.width(), double(room.height()) / picture.height());
    const double adjusted_width = target.width() * scale;
    const double adjusted_height = target.height() * scale;
    const QSize adjusted_room = room_in(adjusted_label);
    // Shrinks the adjusted picture further only when it overflows its own label: a 2000 × 1000
    // target at 0.5 is 1000 × 500, and in the same room it is halved to 500 × 250.
    const double reduction = std::min({1.0, adjusted_room.width() / adjusted_width,
                                       adjusted_room.height() / adjusted_height});
    return {{preview_pixels(picture.width() * scale), preview_pixels(picture.height() * scale)},
            {preview_pixels(adjusted_width * reduction), preview_pixels(adjusted_height * reduction)}};
}

}  // namespace cvn
