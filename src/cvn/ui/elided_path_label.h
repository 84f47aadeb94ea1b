// The path label above a pane (elided in the middle) and other one-line texts
// that must not push their neighbours (the operation name, elided at the
// right): shows its text elided to fit its width and the whole text as its
// tool tip, and never asks its parent for width.
#pragma once

#include <QLabel>
#include <QString>

namespace cvn::ui {

class ElidedPathLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedPathLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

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
    Qt::TextElideMode mode_;
};

}  // namespace cvn::ui
