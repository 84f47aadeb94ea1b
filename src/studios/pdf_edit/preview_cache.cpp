#include "studios/pdf_edit/preview_cache.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cvn::studios {

PreviewKey preview_key(const pdf::PdfSession& session, const pdf::Page& page)
{
    // The map is ordered by (source id, field name); JSON keeps texts with
    // commas or quotes from running into their neighbours.
    QJsonArray values;
    for (auto it = session.values.cbegin(); it != session.values.cend(); ++it)
        values.append(QJsonArray{it.key().first, it.key().second, it.value()});
    return {page.id, page.rotation, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))};
}

std::optional<QImage> PreviewCache::find(const PreviewKey& key) const
{
    for (const auto& [stored, image] : entries_) {
        if (stored == key)
            return image;
    }
    return std::nullopt;
}

void PreviewCache::store(const PreviewKey& key, const QImage& image)
{
    for (auto& [stored, kept] : entries_) {
        if (stored == key) {
            kept = image;
            return;
        }
    }
    entries_.append({key, image});
    while (entries_.size() > CAPACITY)
        entries_.removeFirst();
}

}  // namespace cvn::studios
