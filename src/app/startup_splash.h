// The start-up splash: a 600 × 530 picture with the brand, the product name and
// its version, and a five-second countdown under them while the hidden main
// window builds and lists its panes.
#pragma once

#include "window/after_splash.h"

#include <QPixmap>
#include <QSplashScreen>

#include <functional>
#include <memory>

class QTimer;

namespace cvn {

namespace ui {
class BrandingArtwork;
}

// Whether the splash still covers the start.
bool splash_active();

// Artwork drawn on the splash; an empty pixmap is drawn as text instead.
struct SplashArtwork {
    QPixmap logo;      // the brand logo, fitted to 500 × 310
    QPixmap wordmark;  // the product wordmark in its light form, fitted to 260 × 58
};

// The splash's pictures from `artwork`, at the sizes the splash draws them.
SplashArtwork splash_artwork(ui::BrandingArtwork& artwork);

class StartupSplash : public QSplashScreen {
    Q_OBJECT

public:
    static constexpr int WIDTH = 600;
    static constexpr int HEIGHT = 530;
    static constexpr int FIRST_COUNT = 5;
    static constexpr int TICK_MS = 1000;

    // Paints the base picture and shows FIRST_COUNT. Marks the splash active.
    explicit StartupSplash(const SplashArtwork& artwork = {});
    // A splash that goes away before its countdown ended still lets the
    // first-run dialog open.
    ~StartupSplash() override;

    // Repaints the countdown area on a fresh copy of the base picture.
    void set_countdown(int seconds);
    int countdown() const { return countdown_; }

    // Starts the one-second countdown; the splash owns its timer.
    void start_countdown();
    // One tick: counts down while above 1; the tick that finds 1 stops the
    // timer, clears the active flag and emits `countdown_finished`.
    void advance_countdown();
    QTimer& countdown_timer() const { return *timer_; }

Q_SIGNALS:
    void countdown_finished();

private:
    QPixmap base_;
    int countdown_ = 0;
    bool finished_ = false;
    QTimer* timer_;
};

// The splash as the entry point creates it, before the window is built.
std::unique_ptr<StartupSplash> create_startup_splash(const SplashArtwork& artwork = {});

// Runs the countdown; at its end `window` is shown maximized when
// `show_maximized()` says so (asked then, after the session restore) and at its
// current size otherwise, raised and activated, and the splash finishes on it.
// Returns the countdown's timer.
QTimer* start_startup_countdown(StartupSplash& splash, QWidget& window,
                                std::function<bool()> show_maximized);

}  // namespace cvn
