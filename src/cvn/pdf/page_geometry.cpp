/*
 * Reads a page's crop box and rotation through qpdf, inherited values included, and falls back to
 * defaults where an entry is malformed instead of failing.
 */
#include "cvn/pdf/page_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cvn::pdf {
namespace {

const Box LETTER{0, 0, 612, 792};

std::optional<Box> box_of(QPDFObjectHandle value)
{
    if (!value.isRectangle())
        return std::nullopt;
    const auto rect = value.getArrayAsRectangle();
    const Box box{rect.llx, rect.lly, rect.urx, rect.ury};
    // The negated comparison also rejects NaN, and the finite test rejects sides that are infinite
    // or overflow.
    if (!(box.x1 > box.x0 && box.y1 > box.y0) || !std::isfinite(box.x1 - box.x0) || !std::isfinite(box.y1 - box.y0))
        return std::nullopt;
    return box;
}

}  // namespace

Box crop_box_of(QPDFPageObjectHelper page)
{
    const Box media = box_of(page.getAttribute("/MediaBox", false)).value_or(LETTER);
    const std::optional<Box> crop = box_of(page.getAttribute("/CropBox", false));
    if (!crop)
        return media;
    const Box clipped{std::max(crop->x0, media.x0), std::max(crop->y0, media.y0), std::min(crop->x1, media.x1),
                      std::min(crop->y1, media.y1)};
    return clipped.x1 > clipped.x0 && clipped.y1 > clipped.y0 ? clipped : media;
}

int rotation_of(QPDFPageObjectHelper page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    double degrees = 0;
    if (!rotate.getValueAsNumber(degrees) || !std::isfinite(degrees))
        return 0;
    // Clamped first, because casting a double outside the integer's range is undefined. For -450
    // the quarters are -5, the remainder is -1, and adding 4 gives 3, so 270.
    const long long quarters = static_cast<long long>(std::trunc(std::clamp(degrees, -1e9, 1e9) / 90));
    return int(((quarters % 4) + 4) % 4) * 90;
}

}  // namespace cvn::pdf
