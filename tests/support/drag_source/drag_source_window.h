// The window of the drag-source helper: a plain area that starts one drag
// carrying a single format when the left button is pressed and moved.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace cvn::test {

class DragSourceWindow : public QWidget {
    Q_OBJECT

public:
    DragSourceWindow(const QString& format, const QByteArray& data);

Q_SIGNALS:
    // Once, after the window is mapped and first drawn: the centre of the
    // drag area in global coordinates.
    void ready(QPoint centre);
    // After the drag has ended, with what the target did.
    void drag_ended(Qt::DropAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const QString format_;
    const QByteArray data_;
    bool announced_ = false;
    bool dragged_ = false;
    QPoint press_position_;
};

}  // namespace cvn::test
