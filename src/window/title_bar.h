// The custom title bar of the frameless main window: the product wordmark and
// version on the left, minimize, maximize/restore and close on the right.
// Dragging the bar moves the window; a double-click maximizes or restores it.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace cvn {

class TitleBar : public QWidget {
    Q_OBJECT

public:
    // The product wordmark for the light (false) or dark (true) theme, fitted
    // to 420 × 20; an empty pixmap when the artwork is missing.
    using WordmarkSource = std::function<QPixmap(bool dark)>;

    static constexpr int HEIGHT = 31;

    // `window` is the frameless window the bar controls and its parent. Without
    // a wordmark source the bar shows the product name as text.
    explicit TitleBar(QWidget* window, WordmarkSource wordmark_source = {});

    // Switches the controls' colours and the wordmark's variant.
    void set_dark_mode(bool dark);
    bool dark_mode() const { return dark_; }

    // Shows the window's state on the maximize button: "❐" "Restore" while
    // maximized, "□" "Maximize" otherwise.
    void _sync_maximize_button();
    // Restores a maximized window and maximizes any other.
    void toggle_maximized();

    QLabel* wordmark;
    QLabel* version;
    QPushButton* minimize_button;
    QPushButton* maximize_button;
    QPushButton* close_button;

protected:
    // Asks the platform to move the window with the pointer, so dragging and
    // snapping behave natively; false when the platform refuses.
    virtual bool start_system_move();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPushButton* make_control(const QString& text, const QString& name);
    void show_wordmark();

    WordmarkSource wordmark_source_;
    bool dark_ = false;
    // Pointer position relative to the window's top-left corner while the bar
    // moves the window itself.
    std::optional<QPoint> drag_offset_;
};

}  // namespace cvn
