// The path label above a pane: shows its text elided in the middle to fit its
// width and the whole text as its tool tip, and never asks its pane for width.
#pragma once

#include <QLabel>
#include <QString>

namespace cvn::ui {

class ElidedPathLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedPathLabel(QWidget* parent = nullptr);

    // Keeps `text` whole (as full_text() and the tool tip) and shows it elided.
    // Hides QLabel::setText, so call it through this class.
    void setText(const QString& text);
    // The text last given to setText; QLabel::text() is the elided display.
    const QString& full_text() const { return full_text_; }

    // 0 px wide, so a long path never widens the pane.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_text_;
};

}  // namespace cvn::ui
