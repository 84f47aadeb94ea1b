// The frame around one pane. It carries the style properties `paneHover`
// (pointer inside) and `paneActive` (the pane keyboard commands address) and
// re-applies the style when one changes, so that rules keyed on them take effect.
// While a pane drag runs, the re-style waits: re-polishing under a drag would
// repaint both panes on every step of it.
#pragma once

#include <QFrame>
#include <QTimer>
#include <QVariant>

namespace cvn::ui {

class PaneDragState;

class ExplorerPaneFrame : public QFrame {
    Q_OBJECT

public:
    // Object name "PaneFrame", both properties false.
    explicit ExplorerPaneFrame(QWidget* parent = nullptr);

    // Sets the dynamic property and schedules one re-style on the next turn of
    // the event loop; a value the property already has changes nothing.
    void set_feedback(const char* property, const QVariant& value);

    // Where the frame learns whether a pane drag runs; it must outlive the
    // frame or be unset first. Without one, re-styles are never held.
    void set_drag_state(const PaneDragState* drag_state) { drag_state_ = drag_state; }

    // Whether a re-style is scheduled and has not run yet.
    bool restyle_pending() const { return restyle_timer_.isActive(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();

    QTimer restyle_timer_;
    const PaneDragState* drag_state_ = nullptr;
};

}  // namespace cvn::ui
