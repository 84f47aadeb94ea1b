// Pixory's side-by-side preview: the current image next to a picture of the
// size it will get, both drawn at one scale.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;

namespace cvn {

struct PreviewPicture;

class ImageComparisonView : public QWidget {
    Q_OBJECT

public:
    explicit ImageComparisonView(QWidget* parent = nullptr);

    // Shows the image at `path` beside `target`; the file is read again only
    // when the path changes. A file that cannot be loaded shows
    // "Unable to preview <name>" in both panels.
    void show_comparison(const QString& path, QSize target);
    // The same with the picture of `path` already read.
    void show_picture(const QString& path, const PreviewPicture& picture, QSize target);
    // Shows `text` in both panels instead of pictures and forgets the image.
    void show_message(const QString& text);

    QLabel* original_picture() const { return original_.picture; }
    QLabel* adjusted_picture() const { return adjusted_.picture; }
    QLabel* original_details() const { return original_.details; }
    QLabel* adjusted_details() const { return adjusted_.details; }

protected:
    // Draws again whenever a picture label changes size: the view's own
    // resize reaches them through the layout, and so does its first show.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Panel {
        QLabel* picture = nullptr;
        QLabel* details = nullptr;
    };
    Panel _make_panel(const QString& title);
    void _draw();

    Panel original_;
    Panel adjusted_;
    QString path_;
    QImage picture_;
    QSize picture_size_;
    QSize target_;
};

}  // namespace cvn
