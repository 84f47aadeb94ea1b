// The program's artwork, read from image files in "assets/branding" through
// cached loaders. Every loader gives an empty picture when its file is missing,
// unreadable or broken, and every user then shows text or no picture, so the
// program runs without any artwork. A failed read is kept like a good one: a
// file added while the program runs is seen at the next start.
// GUI thread only (pixmaps).
#pragma once

#include "cvn/ui/lru_cache.h"

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

namespace cvn::ui {

// The shipped files, all in the folder "assets/branding".
inline constexpr char OFFICIAL_HALVORN_LOGO[] = "halvorn-approved-full-20261005.png";
inline constexpr char CORVANE_LIGHT_WORDMARK[] = "corvane_light.png";
inline constexpr char CORVANE_DARK_WORDMARK[] = "corvane_dark.png";
inline constexpr char INTEGRATED_TOOLS_LOGO[] = "cvn-integrated-tools-tm-approved-20261009.png";
inline constexpr char TOOL_ICON_SHEET[] = "integrated_tool_icons.png";
inline constexpr char TALLYO_ICON[] = "tallyo.svg";
inline constexpr char APPLICATION_ICON[] = "cvn-app.ico";

// The two pictures that come in a light and a dark variant.
enum class BrandingKind { title, tools };

// The file of a kind in the light or dark theme (`_MAIN_BRANDING_ASSETS`).
QString main_branding_file(BrandingKind kind, bool dark);

// Where a tool's icon sits in the sprite sheet; none for Tallyo, whose icon
// has a file of its own, and for a name that is no tool.
std::optional<QRect> tool_icon_crop(const QString& tool_name);

// A copy of `image` in 32-bit ARGB whose near-white background reachable from
// the border (through left, right, up and down neighbours) is transparent;
// near-white enclosed by other colours stays opaque.
QImage _mask_edge_background(const QImage& image);

class BrandingArtwork {
public:
    // Reads one file of the branding folder by its name; a null image when it
    // is missing or cannot be decoded whole.
    using FileReader = std::function<QImage(const QString& file_name)>;

    // Reads from `folder` with Qt's image readers (SVG through its plugin).
    static FileReader folder_reader(const QString& folder);

    explicit BrandingArtwork(FileReader read);

    // The brand logo scaled up or down to fit `width` x `height`, keeping its
    // aspect ratio.
    QPixmap halvorn_logo(int width, int height);
    // The product wordmark of the theme fitted into the box, never enlarged.
    QPixmap corvane_wordmark(int width, int height, bool dark = false);
    // The integrated-tools logo cropped to its opaque area, fitted into the
    // box, never enlarged.
    QPixmap integrated_tools_logo(int width, int height, bool dark = false);
    // The icon of one of the five tools ("Shiftly", "Pixory", "Folivo",
    // "Bundra", "Tallyo") fitted into a `size` x `size` square.
    QPixmap tool_icon_pixmap(const QString& tool_name, int size);

    // The picture of a kind and theme as read (the dark one falls back to the
    // light file); the tools logo cropped to its opaque area.
    QPixmap _main_branding_pixmap(BrandingKind kind, bool dark);
    // That picture reduced to fit the box, never enlarged.
    QPixmap _display_branding_pixmap(BrandingKind kind, bool dark, int width, int height);

private:
    QImage halvorn_logo_image();
    QImage tool_icon_image(const QString& tool_name);

    FileReader read_;
    // Sizes as the artwork's users need them: one logo; the icons of four of
    // the five tools; both kinds in both themes; a few boxes of each.
    LruCache<int, QImage> logo_images_{1};
    LruCache<QString, QImage> tool_icon_images_{4};
    LruCache<std::tuple<BrandingKind, bool>, QPixmap> main_pixmaps_{4};
    LruCache<std::tuple<BrandingKind, bool, int, int>, QPixmap> display_pixmaps_{16};
};

// The artwork shipped with the program ("assets/branding" under the asset root).
BrandingArtwork& shared_branding();

}  // namespace cvn::ui
