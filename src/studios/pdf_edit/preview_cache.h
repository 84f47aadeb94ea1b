// The last few rendered pages, so that paging back shows them at once.
#pragma once

#include "cvn/pdf/pdf_session.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace cvn::studios {

// What a rendered page depends on: the page, its rotation and every form
// value of the session (a value may show on any page). Overlays and erase
// regions are drawn by the view, never into the image.
struct PreviewKey {
    QString page_id;
    int rotation = 0;
    QString values;
    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
};

PreviewKey preview_key(const pdf::PdfSession& session, const pdf::Page& page);

// At most CAPACITY images; a new key past it drops the oldest stored (first
// in, first out); storing a key again keeps its place.
class PreviewCache {
public:
    static constexpr int CAPACITY = 4;

    std::optional<QImage> find(const PreviewKey& key) const;
    void store(const PreviewKey& key, const QImage& image);
    void clear() { entries_.clear(); }
    int size() const { return int(entries_.size()); }

private:
    QList<QPair<PreviewKey, QImage>> entries_;
};

}  // namespace cvn::studios
