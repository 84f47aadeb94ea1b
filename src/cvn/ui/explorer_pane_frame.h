// The frame around one pane. It carries the style properties `paneHover`
// (pointer inside) and `paneActive` (the pane keyboard commands address) and
// re-applies the style when one changes, so that rules keyed on them take effect.
#pragma once

#include <QFrame>
#include <QTimer>
#include <QVariant>

namespace cvn::ui {

class ExplorerPaneFrame : public QFrame {
    Q_OBJECT

public:
    // Object name "PaneFrame", both properties false.
    explicit ExplorerPaneFrame(QWidget* parent = nullptr);

    // Sets the dynamic property and schedules one re-style on the next turn of
    // the event loop; a value the property already has changes nothing.
    void set_feedback(const char* property, const QVariant& value);

    // Whether a re-style is scheduled and has not run yet.
    bool restyle_pending() const { return restyle_timer_.isActive(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();

    QTimer restyle_timer_;
};

}  // namespace cvn::ui
