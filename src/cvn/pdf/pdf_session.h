// Folivo's in-memory editing session: pages from any number of source PDFs,
// in the user's order, with overlays, form values and erase regions.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>

#include <optional>

namespace cvn::pdf {

using FieldKey = QPair<QString, QString>;  // (source id, fully qualified field name)

struct EraseRegion {
    QString page;
    Box box;  // in the source page's user space, x0 < x1, y0 < y1
};

// A copy shares the source bytes (they are never modified) and copies the rest.
struct PdfSession {
    QMap<QString, QByteArray> sources;
    QMap<QString, QString> paths;
    QList<Page> pages;
    QMap<FieldKey, QString> values;
    bool signed_ = false;
    QList<EraseRegion> erase_regions;
    bool prototype_redacted = false;

    // Reads `path` and inserts the chosen pages (all when none, else these
    // 0-based indices in this order) as one block at `position` (clamped; the
    // end when none). Refusals leave the session as it was, except the marker.
    QList<Page> add(const QString& path, std::optional<int> position = std::nullopt,
                    const std::optional<QList<int>>& selected = std::nullopt, bool allow_signed = false);
    // Removes the pages with these ids; values and erase regions stay.
    void delete_pages(const QSet<QString>& ids);
    void rotate(const QSet<QString>& ids, int degrees = 90);
};

}  // namespace cvn::pdf
