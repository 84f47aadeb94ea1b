/*
 * Loads the branding pictures through an injected reader and serves them as scaled pixmaps.
 * Wordmarks and the tools logo pass through two caches: _main_branding_pixmap holds the full-size
 * picture per kind and theme, and _display_branding_pixmap holds the reduced one per box. The
 * brand logo and the tool icons are cached unscaled and scaled anew on each call. Tool names are
 * checked in tool_icon_pixmap before tool_icon_image looks up a crop, and a null picture comes out
 * as an empty pixmap.
 */
#include "cvn/ui/branding_artwork.h"

#include "cvn/asset_utils.h"

#include <QBitmap>
#include <QImageReader>
#include <QRegion>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace cvn::ui {
namespace {

const QString TALLYO = QStringLiteral("Tallyo");

struct SheetCrop {
    const char* tool;
    QRect crop;
};
// The icons stand side by side in the sprite sheet, each inside its crop.
const std::array<SheetCrop, 4> SHEET_CROPS{{
    {"Shiftly", QRect(14, 0, 92, 84)},
    {"Pixory", QRect(163, 0, 92, 84)},
    {"Folivo", QRect(312, 0, 92, 84)},
    {"Bundra", QRect(463, 0, 92, 84)},
}};

// Near-white and nearly grey: the sheet's background.
constexpr int BACKGROUND_MIN_CHANNEL = 240;
constexpr int BACKGROUND_MAX_SPREAD = 12;

bool is_background(QRgb pixel)
{
    // The list form of minmax returns values, not references, so the binding outlives the
    // temporaries. (250, 245, 240) has low 240 and spread 10 and counts as background; (255, 255,
    // 240) has spread 15 and does not.
    const auto [low, high] = std::minmax({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return low >= BACKGROUND_MIN_CHANNEL && high - low <= BACKGROUND_MAX_SPREAD;
}

bool is_tool_name(const QString& name)
{
    return name == TALLYO || tool_icon_crop(name).has_value();
}

}  // namespace

QString main_branding_file(BrandingKind kind, bool dark)
{
    if (kind == BrandingKind::tools)
        return QLatin1String(INTEGRATED_TOOLS_LOGO);
    return QLatin1String(dark ? CORVANE_DARK_WORDMARK : CORVANE_LIGHT_WORDMARK);
}

std::optional<QRect> tool_icon_crop(const QString& tool_name)
{
    for (const SheetCrop& entry : SHEET_CROPS) {
        if (tool_name == QLatin1String(entry.tool))
            return entry.crop;
    }
    return std::nullopt;
}

QImage _mask_edge_background(const QImage& image)
{
    // Non-premultiplied ARGB can hold a colour with alpha 0, and the first setPixel detaches the
    // copy, so the caller's image keeps its pixels.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const int width = masked.width();
    const int height = masked.height();
    std::vector<bool> visited(static_cast<std::size_t>(width) * height, false);
    std::deque<QPoint> queue;
    const auto seed = [&](int x, int y) {
        const std::size_t index = static_cast<std::size_t>(y) * width + x;
        if (visited[index] || !is_background(masked.pixel(x, y)))
            return;
        // Marked when queued, not when taken out, so a pixel reached from several neighbours
        // enters the queue only once.
        visited[index] = true;
        queue.emplace_back(x, y);
    };
    for (int x = 0; x < width; ++x) {
        seed(x, 0);
        seed(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        seed(0, y);
        seed(width - 1, y);
    }
    while (!queue.empty()) {
        const QPoint at = queue.front();
        queue.pop_front();
        const QRgb pixel = masked.pixel(at);
        masked.setPixel(at, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), 0));
        if (at.x() > 0)
            seed(at.x() - 1, at.y());
        if (at.x() + 1 < width)
            seed(at.x() + 1, at.y());
        if (at.y() > 0)
            seed(at.x(), at.y() - 1);
        if (at.y() + 1 < height)
            seed(at.x(), at.y() + 1);
    }
    return masked;
}

BrandingArtwork::FileReader BrandingArtwork::folder_reader(const QString& folder)
{
    // The folder is captured by value because the reader is kept and called after this function
    // has returned.
    return [folder](const QString& file_name) {
        QImageReader reader(folder + QLatin1Char('/') + file_name);
        QImage image;
        // A file that decodes only in part is as good as none: no half pictures.
        if (!reader.read(&image))
            return QImage();
        return image;
    };
}

BrandingArtwork::BrandingArtwork(FileReader read) : read_(std::move(read)) {}

QImage BrandingArtwork::halvorn_logo_image()
{
    return logo_images_.get(0, [this] { return read_(QLatin1String(OFFICIAL_HALVORN_LOGO)); });
}

QPixmap BrandingArtwork::halvorn_logo(int width, int height)
{
    const QImage logo = halvorn_logo_image();
    if (logo.isNull())
        return {};
    return QPixmap::fromImage(logo.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QImage BrandingArtwork::tool_icon_image(const QString& tool_name)
{
    return tool_icon_images_.get(tool_name, [this, &tool_name] {
        if (tool_name == TALLYO)
            return read_(QLatin1String(TALLYO_ICON));
        const QImage sheet = read_(QLatin1String(TOOL_ICON_SHEET));
        // The dereference relies on tool_icon_pixmap having turned away unknown names; Tallyo,
        // which has no crop, has already returned above.
        const QRect crop = *tool_icon_crop(tool_name);
        // A sheet too small for the crop would give a picture padded with
        // whatever copy() fills in.
        if (sheet.isNull() || !sheet.rect().contains(crop))
            return QImage();
        return _mask_edge_background(sheet.copy(crop));
    });
}

QPixmap BrandingArtwork::tool_icon_pixmap(const QString& tool_name, int size)
{
    if (!is_tool_name(tool_name))
        return {};
    const QImage icon = tool_icon_image(tool_name);
    if (icon.isNull())
        return {};
    return QPixmap::fromImage(icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap BrandingArtwork::_main_branding_pixmap(BrandingKind kind, bool dark)
{
    return main_pixmaps_.get({kind, dark}, [this, kind, dark] {
        QImage image = read_(main_branding_file(kind, dark));
        if (kind == BrandingKind::tools && !image.isNull()) {
            // The bounding box of the alpha mask trims transparent margins. It is empty for a
            // fully transparent picture, which then stays uncropped.
            const QRect opaque = QRegion(QBitmap::fromImage(image.createAlphaMask())).boundingRect();
            if (!opaque.isEmpty())
                image = image.copy(opaque);
        }
        // The second call passes dark as false, so the fallback goes one level deep at most. It
        // runs inside the outer get on the same cache, which therefore has to allow a nested get.
        if (image.isNull() && dark)
            return _main_branding_pixmap(kind, false);
        return QPixmap::fromImage(image);
    });
}

QPixmap BrandingArtwork::_display_branding_pixmap(BrandingKind kind, bool dark, int width, int height)
{
    return display_pixmaps_.get({kind, dark, width, height}, [this, kind, dark, width, height] {
        const QPixmap picture = _main_branding_pixmap(kind, dark);
        if (picture.isNull())
            return QPixmap();
        // Capping the box at the picture's own size prevents enlarging: a 300 x 80 picture asked
        // for 600 x 40 gets the box 300 x 40 and comes out 150 x 40, while 600 x 200 leaves it at
        // 300 x 80.
        const QSize box(std::min(width, picture.width()), std::min(height, picture.height()));
        return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
}

QPixmap BrandingArtwork::corvane_wordmark(int width, int height, bool dark)
{
    return _display_branding_pixmap(BrandingKind::title, dark, width, height);
}

QPixmap BrandingArtwork::integrated_tools_logo(int width, int height, bool dark)
{
    return _display_branding_pixmap(BrandingKind::tools, dark, width, height);
}

BrandingArtwork& shared_branding()
{
    static BrandingArtwork artwork(
        BrandingArtwork::folder_reader(asset_path({QStringLiteral("assets"), QStringLiteral("branding")})));
    return artwork;
}

}  // namespace cvn::ui
