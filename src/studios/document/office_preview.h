// The Office preview of Shiftly's current source: one rendering at a time,
// only the newest waiting request next, the last three PDFs kept. Lives on
// the GUI thread; the panel shows what its signals hand over.
#pragma once

#include "cvn/platform/office_converter.h"
#include "studios/document/office_preview_key.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cvn {
class JobEnd;
}  // namespace cvn

namespace cvn::studios {

class OfficePreviewWorker;

class OfficePreview : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t CACHE_SIZE = 3;

    explicit OfficePreview(std::shared_ptr<const platform::OfficeConverter> converter = nullptr,
                           QObject* parent = nullptr);

    // The current source changed to something that is not an Office file:
    // results still on their way are dropped.
    void source_changed();
    // The current source is the Office file `path`: shows it from the cache,
    // or renders it as soon as no other rendering runs.
    void show_office_file(const QString& path);
    // The Studio closes: nothing pending, nothing cached, late results dropped.
    void clear();

    struct Request {
        int generation;
        QString path;
        OfficePreviewKey key;
    };

    int _preview_generation = 0;
    QPointer<OfficePreviewWorker> _preview_worker;
    std::optional<Request> _preview_pending;
    // Oldest first.
    std::vector<std::pair<OfficePreviewKey, QByteArray>> _office_preview_cache;

Q_SIGNALS:
    // A message in place of the preview.
    void message_shown(const QString& text);
    // The PDF to show.
    void pdf_shown(const QByteArray& pdf);

private:
    void _try_start();
    void _preview_completed(const OfficePreviewWorker& worker, const JobEnd& end);
    void _preview_finished();

    std::shared_ptr<const platform::OfficeConverter> converter_;
};

}  // namespace cvn::studios
