/*
 * Shows a picture twice, as it is and stretched to a target size, in two labelled panels. Every
 * way in ends by storing the picture and target and calling _draw(), or by clearing the picture
 * and putting text in its place. _draw() scales from the stored picture each time, so repeated
 * resizes do not add up losses. Resize events of the two picture labels come back through
 * eventFilter() and draw again.
 */
#include "studios/image/image_comparison_view.h"

#include "studios/image/preview_picture.h"

#include <QFileInfo>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <exception>

namespace cvn {

namespace {

constexpr int PANEL_SPACING = 10;
constexpr int PICTURE_MIN_WIDTH = 80;
constexpr int PICTURE_MIN_HEIGHT = 60;
constexpr char NO_DETAILS[] = "—";

QString pixel_details(QSize size)
{
    return QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height());
}

}  // namespace

ImageComparisonView::ImageComparisonView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StudioPreviewCanvas"));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(PANEL_SPACING);
    layout->setContentsMargins(0, 0, 0, 0);
    original_ = _make_panel(QStringLiteral("Original"));
    adjusted_ = _make_panel(QStringLiteral("Adjusted Size"));
}

ImageComparisonView::Panel ImageComparisonView::_make_panel(const QString& title)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ImagePreviewPanel"));
    frame->setStyleSheet(QStringLiteral("QFrame#ImagePreviewPanel { border: 1px solid #94a3b8; border-radius: 6px; }"
                                        "QFrame#ImagePreviewPanel QLabel { border: none; }"));
    auto* layout = new QVBoxLayout(frame);

    auto* heading = new QLabel(title, frame);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; padding: 4px;"));

    Panel panel;
    panel.picture = new QLabel(QStringLiteral("Select an image"), frame);
    panel.picture->setAlignment(Qt::AlignCenter);
    panel.picture->setMinimumSize(PICTURE_MIN_WIDTH, PICTURE_MIN_HEIGHT);
    // Without this the size hint of each new pixmap would feed back into the layout, and the
    // resize that follows would cause another draw.
    panel.picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    panel.picture->setStyleSheet(QStringLiteral("background-color: #111827; color: #e5e7eb;"));
    panel.picture->installEventFilter(this);

    panel.details = new QLabel(QString::fromUtf8(NO_DETAILS), frame);
    panel.details->setAlignment(Qt::AlignCenter);

    layout->addWidget(heading);
    layout->addWidget(panel.picture, 1);
    layout->addWidget(panel.details);
    // The cast is unchecked: the constructor must have installed its QHBoxLayout before it calls
    // this. Equal stretch gives both panels the same share of the width.
    static_cast<QHBoxLayout*>(this->layout())->addWidget(frame, 1);
    return panel;
}

void ImageComparisonView::show_comparison(const QString& path, QSize target)
{
    // A new target for the same path needs no file access. A failed load clears path_, so asking
    // for that path again does retry the file. An empty path after a message also lands here, and
    // the message stays because there is no picture to draw.
    if (path == path_) {
        target_ = target;
        _draw();
        return;
    }
    try {
        show_picture(path, load_preview_picture(path), target);
    } catch (const std::exception&) {
        show_message(QStringLiteral("Unable to preview ") + QFileInfo(path).fileName());
    }
}

void ImageComparisonView::show_picture(const QString& path, const PreviewPicture& picture, QSize target)
{
    path_ = path;
    picture_ = picture.picture;
    picture_size_ = picture.size;
    target_ = target;
    _draw();
}

void ImageComparisonView::show_message(const QString& text)
{
    path_.clear();
    picture_ = QImage();
    // The loop copies the Panel structs, but their pointers still lead to the labels on screen.
    for (const Panel& panel : {original_, adjusted_}) {
        // A QLabel holds either a pixmap or text, and setting one drops the other, so the text
        // must come last.
        panel.picture->setPixmap(QPixmap());
        panel.picture->setText(text);
        panel.details->setText(QString::fromUtf8(NO_DETAILS));
    }
}

bool ImageComparisonView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == original_.picture || watched == adjusted_.picture))
        _draw();
    // The base result lets the label go on to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void ImageComparisonView::_draw()
{
    // Resizes while a message is shown stop here, which keeps its text from being replaced.
    if (picture_.isNull())
        return;
    // Both label sizes go in because the pictures share one scale, so a resize of either label
    // redraws both.
    const ComparisonSizes sizes =
        comparison_sizes(picture_size_, target_, original_.picture->size(), adjusted_.picture->size());
    original_.picture->setPixmap(QPixmap::fromImage(
        picture_.scaled(sizes.original, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Stretched on purpose: a target of another aspect looks as it will be.
    adjusted_.picture->setPixmap(QPixmap::fromImage(
        picture_.scaled(sizes.adjusted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // The figures are the stored sizes, not those of the scaled pixmaps on screen.
    original_.details->setText(pixel_details(picture_size_));
    adjusted_.details->setText(pixel_details(target_));
}

}  // namespace cvn
