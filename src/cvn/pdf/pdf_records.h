// The records of one editing session's pages: boxes, overlays and widgets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace cvn::pdf {

// A rectangle by two corners (left, bottom, right, top): crop boxes, widget
// rectangles, erase regions.
struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// A rectangle by corner and size (x, y, w, h): where an overlay sits.
struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One item added onto a page, in the unrotated source page's user space.
struct Overlay {
    QString kind;  // "text", "date", "check", "initials" or "image"
    Rect rect;
    QString text;
    QByteArray image;  // PNG of a signature
    QString id;
};

// One form widget as the page shows it; /FT, /Ff, /V and /Opt inherited.
struct WidgetInfo {
    QString name;
    Box rect;
    QString kind;
    int flags = 0;
    QString value;
    QVariantList options;  // each a QString or a QStringList {export, display}
    QStringList states;
};

// One page of the session in document order.
struct Page {
    QString source;
    int index = 0;
    Box crop;
    int rotation = 0;  // 0, 90, 180 or 270, clockwise
    QString id;
    QList<Overlay> overlays;
    QList<WidgetInfo> fields;
};

}  // namespace cvn::pdf
