// Renders one page of a session copy for Folivo's page view.
#pragma once

#include "cvn/job.h"
#include "cvn/pdf/pdf_session.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

namespace cvn::pdf {

// The preview's pixels for a page of `points`: at most 2 px/pt and at most
// 1600 px on the longer side, rounded half to even, at least 1 px each way.
QSize preview_pixel_size(QSizeF points);

// Exports the page alone (overlays off, preview flattening on) and renders it
// with annotations at preview_pixel_size. A page without size fails with
// "Unable to render this PDF page."; every failure is the end's message.
class PreviewWorker : public Job {
    Q_OBJECT

public:
    PreviewWorker(PdfSession session, QString page_id, int generation, QObject* parent = nullptr);

    const QString page_id;
    const int generation;

    // After a successful `ended`: the rendered page.
    const QImage& image() const { return image_; }

protected:
    void work() override;

private:
    const PdfSession session_;
    QImage image_;
};

}  // namespace cvn::pdf
