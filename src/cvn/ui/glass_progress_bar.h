// A Studio's painted, rounded progress bar: a sliding fill while busy, the
// percentage otherwise. Its fill takes the Studio's accent from the dynamic
// property `studioAccent`, or without one a colour from red to green by value.
#pragma once

#include <QColor>
#include <QProgressBar>
#include <QRectF>
#include <QString>

class QTimer;

namespace cvn::ui {

// What one frame of the bar shows, worked out apart from the painting.
struct GlassBarLook {
    QRectF outer;       // the track
    QRectF fill;        // empty when nothing is filled
    QColor fill_colour;
    QString text;
    QColor text_colour;
};

// The look of a bar in `rect` with that range and value; busy is a maximum of
// 0, `phase` in [0, 1) places its fill; `accent` may be empty.
GlassBarLook glass_bar_look(const QRectF& rect, int minimum, int maximum, int value, double phase,
                            const QString& accent);

// The fill of a bar without an accent: red at 0, amber at 50, green at 100.
QColor glass_fallback_colour(int value);

class GlassProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit GlassProgressBar(QWidget* parent = nullptr);

    // Shows the bar: busy (range 0 to 0, the sweep running) or at 0 %.
    void begin(bool busy = false);
    // Stops the sweep, returns to 0 % and hides the bar; its place stays.
    void finish();

    bool busy() const { return maximum() == 0; }
    double phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Any value, however it was set (QProgressBar::setValue is not virtual),
    // turns a busy bar into a determinate one.
    void leave_busy_state();
    void advance_sweep();

    QTimer* sweep_timer_;
    double phase_ = 0;
};

}  // namespace cvn::ui
