#include "support/drag_source/drag_source_window.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace cvn::test {

DragSourceWindow::DragSourceWindow(const QString& format, const QByteArray& data)
    : QWidget(nullptr, Qt::FramelessWindowHint), format_(format), data_(data)
{
    setWindowTitle(QStringLiteral("cvn_drag_source"));
}

void DragSourceWindow::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0x08, 0x7f, 0x71));
    if (announced_)
        return;
    announced_ = true;
    // Drawing means the X server has mapped and exposed the window, so the
    // pointer can be put on it from now on.
    QTimer::singleShot(0, this, [this] { Q_EMIT ready(mapToGlobal(rect().center())); });
}

void DragSourceWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press_position_ = event->position().toPoint();
}

void DragSourceWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragged_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - press_position_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragged_ = true;
    auto* mime = new QMimeData;
    mime->setData(format_, data_);
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // exec returns as soon as the drop is sent; the target fetches the data
    // afterwards, and Qt deletes the drag once the target has finished.
    if (drag)
        connect(drag, &QObject::destroyed, this, [this, action] { Q_EMIT drag_ended(action); });
    else
        Q_EMIT drag_ended(action);
}

}  // namespace cvn::test
