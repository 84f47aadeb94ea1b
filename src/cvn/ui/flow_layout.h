// A layout that puts its items side by side at their size hints and starts a
// new line where the next one would pass the right edge; for rows of buttons
// and fields that wrap when a Studio is narrow.
#pragma once

#include <QLayout>
#include <QList>

namespace cvn::ui {

class FlowLayout : public QLayout {
    Q_OBJECT

public:
    // Contents margins 0 and spacing 6; `spacing()` may be changed later.
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    // Both the largest minimum width and the largest minimum height of the
    // items; 0 by 0 when empty.
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Lays the visible items out over `rect`, moving them only when `place`;
    // returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
};

}  // namespace cvn::ui
