// Keeps a labelled Studio field as wide as its longest content: for a spin
// box its prefix, maximum and suffix, for a combo box its longest item.
#pragma once

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace cvn::ui {

// The width in pixels that fits the longest content of a spin box (the
// prefix, the maximum and the suffix, plus 96 for a StudioSpinBox's step
// buttons or 42 for another spin box) or of a combo box (its item with the
// most characters plus 42). Any other widget keeps its width.
int content_width(const QWidget* field);

// Owned by the group of a labelled field. Resizes the field on the next turn
// of the event loop and then every 200 ms, touching the layout only when the
// width really changed; stops once the field is gone.
class ContentSizer : public QObject {
    Q_OBJECT

public:
    ContentSizer(QWidget* group, QWidget* field);

    // One resize now.
    void fit();

private:
    QWidget* group_;
    QPointer<QWidget> field_;
    QTimer* timer_;
};

}  // namespace cvn::ui
