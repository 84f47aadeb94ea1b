// Shiftly's image preview: one picture, scaled to fit while keeping its
// aspect ratio (small pictures are enlarged), centred.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace cvn::studios {

class SourceImagePreview : public QWidget {
    Q_OBJECT

public:
    explicit SourceImagePreview(QWidget* parent = nullptr);

    // An empty pixmap paints nothing.
    void set_source(const QPixmap& pixmap);
    const QPixmap& source() const { return pixmap_; }
    // Where the picture is drawn in a widget of `area`'s size.
    QRect picture_rect(const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap pixmap_;
};

}  // namespace cvn::studios
