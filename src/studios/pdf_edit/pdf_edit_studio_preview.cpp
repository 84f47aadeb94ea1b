// Folivo's current page: rendered on a worker, kept in the cache, drawn with
// its form fields, overlays and erase marks.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/job.h"
#include "cvn/pdf/display_mapping.h"
#include "cvn/pdf/preview_worker.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/pdf_edit/page_count_text.h"
#include "studios/pdf_edit/page_thumbnail.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/studio_mode_row.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QPen>
#include <QPixmap>
#include <QTimer>

namespace cvn::studios {
namespace {

// Room around the page, in display units, so its outline is not cut.
constexpr double PAGE_MARGIN = 8;
constexpr double PAPER_Z = -1;
constexpr double OUTLINE_Z = 0.5;
constexpr double ERASE_MARK_Z = 5;
const QColor OUTLINE_COLOUR{0x64, 0x74, 0x8b};
const QColor ERASE_COLOUR{0xe8, 0x79, 0x28};

}  // namespace

void PdfEditStudio::clear_scene()
{
    view->forget_erase_drag();
    scene->clear();
}

void PdfEditStudio::request_preview()
{
    const pdf::Page* shown = page();
    if (pending_placement_ && (!shown || shown->id != pending_placement_->page_id))
        cancel_placement();
    previews_.raise_generation();
    current_image_ = {};
    current_image_page_.clear();
    clear_scene();
    const pdf::Page* current = page();
    if (current) {
        if (std::optional<QImage> cached = previews_.cache().find(preview_key(session_, *current))) {
            previews_.drop_pending();
            preview_ready(previews_.generation(), current->id, *cached, {});
            return;
        }
        previews_.set_pending({session_, current->id, previews_.generation()});
        status->setText(QStringLiteral("Loading page…"));
    } else {
        previews_.drop_pending();
        status->setText(QStringLiteral("Add PDFs to begin."));
    }
    if (previews_.running().isEmpty())
        start_preview();
}

void PdfEditStudio::start_preview()
{
    pdf::PreviewWorker* worker = previews_.start_pending(this);
    if (!worker)
        return;
    // The panel receives the end itself: the worker is its child and ends
    // before the panel goes.
    connect(worker, &Job::ended, this, [this, worker](const JobEnd& end) {
        if (end.succeeded())
            preview_ready(worker->generation, worker->page_id, worker->image(), {});
        else
            preview_ready(worker->generation, worker->page_id, {}, end.message());
    });
    connect(worker, &QThread::finished, this, [this, worker] { preview_finished(worker); });
    worker->start();
}

void PdfEditStudio::preview_finished(pdf::PreviewWorker* worker)
{
    // Only a shut-down cancels a render. The window's leaving waits for
    // this thread alone: a render started now would outlive the window.
    const bool shut_down = worker->is_cancelled();
    previews_.release(worker);
    if (!closing_ && !shut_down)
        start_preview();
}

void PdfEditStudio::preview_ready(int generation, const QString& page_id, const QImage& image, const QString& error)
{
    const pdf::Page* current = page();
    if (closing_ || generation != previews_.generation() || !current || current->id != page_id)
        return;
    if (!error.isEmpty()) {
        status->setText(error);
        return;
    }
    current_image_ = image;
    current_image_page_ = page_id;
    previews_.cache().store(preview_key(session_, *current), image);
    page_list->currentItem()->setIcon(page_thumbnail(image, devicePixelRatioF()));
    // A save's words stay until the panel changes: a page drawn meanwhile is no news.
    if (!saving() && !save_outcome_shown_)
        status->setText(page_count_text(int(session_.pages.size())));
    redraw();
}

void PdfEditStudio::redraw()
{
    QTimer::singleShot(0, this, &PdfEditStudio::adjust_controls);
    update_guidance();
    // A redraw keeps the user's selection.
    const QStringList selected = selected_overlay_ids();
    clear_scene();
    pdf::Page* current = current_page();
    if (!current || current_image_.isNull() || current_image_page_ != current->id)
        return;

    const QSizeF size = pdf::size(*current);
    const QRectF paper(QPointF(0, 0), size);
    scene->setSceneRect(paper.adjusted(-PAGE_MARGIN, -PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN));
    scene->addRect(paper, Qt::NoPen, Qt::white)->setZValue(PAPER_Z);
    QGraphicsPixmapItem* image = scene->addPixmap(QPixmap::fromImage(current_image_));
    image->setTransformationMode(Qt::SmoothTransformation);
    image->setScale(size.width() / current_image_.width());
    scene->addRect(paper, QPen(OUTLINE_COLOUR, 1))->setZValue(OUTLINE_Z);

    if (mode_row->currentIndex() == FILL_SIGN)
        add_field_items(*current);
    add_overlay_items(*current, selected);
    for (const pdf::EraseRegion& region : session_.erase_regions) {
        if (region.page != current->id)
            continue;
        const QRectF mark = QRectF(pdf::to_display(*current, {region.box.x0, region.box.y0}),
                                   pdf::to_display(*current, {region.box.x1, region.box.y1}))
                                .normalized();
        scene->addRect(mark, QPen(ERASE_COLOUR, 1), Qt::white)->setZValue(ERASE_MARK_Z);
    }
    view->set_zoom(zoom->value());
}

}  // namespace cvn::studios
