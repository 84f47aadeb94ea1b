/*
 * Converts points and boxes between user space and the shown page. Points are taken relative to
 * the crop box, then turned by the page's rotation; the way back undoes these steps in reverse
 * order. Boxes send two opposite corners through the same point functions, and overlay rectangles
 * go by way of boxes.
 */
#include "cvn/pdf/display_mapping.h"

#include <algorithm>
#include <cmath>

namespace cvn::pdf {
namespace {

double crop_width(const Page& page)
{
    return page.crop.x1 - page.crop.x0;
}

double crop_height(const Page& page)
{
    return page.crop.y1 - page.crop.y0;
}

// Both corners mapped, then ordered: rotation may swap or mirror them.
Box map_box(const Box& box, auto&& map)
{
    const QPointF a = map(QPointF(box.x0, box.y0));
    const QPointF b = map(QPointF(box.x1, box.y1));
    // Unrotated, with an 800-point-high crop at the origin, user (100, 200)-(300, 250) maps to
    // corners (100, 600) and (300, 550), ordered as (100, 550)-(300, 600).
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

Rect as_rect(const Box& box)
{
    return {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
}

Box as_box(const Rect& rect)
{
    return {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
}

}  // namespace

QSizeF size(const Page& page)
{
    const double w = crop_width(page);
    const double h = crop_height(page);
    // The sides swap on a quarter turn: a 600 by 800 crop at 90 shows as 800 by 600.
    return page.rotation == 90 || page.rotation == 270 ? QSizeF(h, w) : QSizeF(w, h);
}

QPointF to_display(const Page& page, QPointF user)
{
    const double w = crop_width(page);
    const double h = crop_height(page);
    const double x = user.x() - page.crop.x0;
    const double y = user.y() - page.crop.y0;
    // With a 600 by 800 crop at the origin, user (100, 200) goes to (200, 100) at 90, (500, 200)
    // at 180, (600, 500) at 270 and (100, 600) otherwise.
    switch (page.rotation) {
    case 90:
        return {y, x};
    case 180:
        return {w - x, y};
    case 270:
        return {h - y, w - x};
    default:
        return {x, h - y};
    }
}

QPointF from_display(const Page& page, QPointF display)
{
    // These are the unrotated crop's sides, as in to_display; the shown size would give wrong
    // points at 270.
    const double w = crop_width(page);
    const double h = crop_height(page);
    const double X = display.x();
    const double Y = display.y();
    QPointF unshifted;
    switch (page.rotation) {
    case 90:
        unshifted = {Y, X};
        break;
    case 180:
        unshifted = {w - X, Y};
        break;
    case 270:
        unshifted = {w - Y, h - X};
        break;
    default:
        unshifted = {X, h - Y};
        break;
    }
    return unshifted + QPointF(page.crop.x0, page.crop.y0);
}

Rect overlay_rect_from_display(const Page& page, const Rect& display)
{
    return as_rect(region_from_display(page, as_box(display)));
}

Rect overlay_rect_to_display(const Page& page, const Rect& user)
{
    return as_rect(region_to_display(page, as_box(user)));
}

Box region_from_display(const Page& page, const Box& display)
{
    return map_box(display, [&](QPointF point) { return from_display(page, point); });
}

Box region_to_display(const Page& page, const Box& user)
{
    return map_box(user, [&](QPointF point) { return to_display(page, point); });
}

}  // namespace cvn::pdf
