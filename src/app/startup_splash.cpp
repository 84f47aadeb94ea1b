/*
 * Paints the start-up picture and runs the countdown that ends by bringing up the main window.
 * What stays the same is painted once into a base pixmap; each tick draws the loading line and the
 * number on a copy of it. The last tick emits countdown_finished, on which the connection made in
 * start_startup_countdown shows the window and finishes the splash. Whether the splash is active
 * is a property of the application object, so splash_active() needs no pointer to it.
 */
#include "app/startup_splash.h"

#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/ui_font.h"
#include "cvn/version.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace cvn {
namespace {

const QColor BACKGROUND(0xf2, 0xf7, 0xf8);
const QColor BRAND_TEXT(0x07, 0x59, 0x85);
const QColor HEADING_TEXT(0x24, 0x36, 0x4b);
const QColor QUIET_TEXT(0x53, 0x65, 0x79);

// Horizontal bands of the picture: top and height.
struct Band {
    int top;
    int height;
};
constexpr Band LOGO_TEXT_BAND{26, 290};
constexpr Band WELCOME_BAND{350, 25};
constexpr Band WORDMARK_TEXT_BAND{380, 58};
constexpr Band VERSION_BAND{440, 25};
// This band and the next stay empty in the base picture, since set_countdown paints them. Bands
// must not overlap: this one ends at 468 + 22 = 490, and the count starts at 492.
constexpr Band LOADING_BAND{468, 22};
constexpr Band COUNT_BAND{492, 28};

constexpr int LOGO_TOP = 22;
// Used twice, as the size asked for in splash_artwork and as the box the picture is fitted into.
constexpr QSize LOGO_BOX(500, 310);
constexpr int WORDMARK_TOP = 380;
constexpr QSize WORDMARK_BOX(260, 58);

QFont splash_font(qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(ui::UI_FONT_FAMILY));
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void draw_band_text(QPainter& painter, Band band, const QString& text, const QFont& font,
                    const QColor& colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(0, band.top, StartupSplash::WIDTH, band.height), Qt::AlignCenter, text);
}

// Draws `picture` centred horizontally with its top at `top` plus half of the
// height it leaves free in `box`; a picture larger than the box is reduced.
void draw_in_box(QPainter& painter, const QPixmap& picture, int top, QSize box)
{
    // Measured in logical pixels, so a high-density picture is not taken for a larger one and
    // shrunk.
    QSizeF size = picture.deviceIndependentSize();
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box, Qt::KeepAspectRatio);
    // A 1000 × 310 logo is first reduced to 500 × 155; it then lands at x = (600 - 500) / 2 = 50
    // and y = 22 + (310 - 155) / 2 = 99.5.
    const QRectF target((StartupSplash::WIDTH - size.width()) / 2.0,
                        top + (box.height() - size.height()) / 2.0, size.width(), size.height());
    // The source rectangle is in the pixmap's own pixels, unlike the target, so the whole picture
    // is drawn at any density.
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

QPixmap paint_base_picture(const SplashArtwork& artwork)
{
    QPixmap picture(StartupSplash::WIDTH, StartupSplash::HEIGHT);
    picture.fill(BACKGROUND);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (artwork.logo.isNull())
        draw_band_text(painter, LOGO_TEXT_BAND, QString::fromLatin1(CLOUD_SERVICE_NAME),
                       splash_font(34, QFont::Bold), BRAND_TEXT);
    else
        draw_in_box(painter, artwork.logo, LOGO_TOP, LOGO_BOX);

    draw_band_text(painter, WELCOME_BAND, QStringLiteral("Welcome to"), splash_font(14, QFont::DemiBold),
                   HEADING_TEXT);

    if (artwork.wordmark.isNull())
        draw_band_text(painter, WORDMARK_TEXT_BAND, QString::fromLatin1(APP_NAME),
                       splash_font(20, QFont::DemiBold), HEADING_TEXT);
    else
        draw_in_box(painter, artwork.wordmark, WORDMARK_TOP, WORDMARK_BOX);

    draw_band_text(painter, VERSION_BAND, QStringLiteral("Version %1").arg(QLatin1String(VERSION_LABEL)),
                   splash_font(11), QUIET_TEXT);
    return picture;
}

void set_splash_active(bool active)
{
    // qApp is null while no application object exists; splash_active() then answers false.
    if (qApp)
        qApp->setProperty(SPLASH_ACTIVE_PROPERTY, active);
}

}  // namespace

SplashArtwork splash_artwork(ui::BrandingArtwork& artwork)
{
    return {artwork.halvorn_logo(LOGO_BOX.width(), LOGO_BOX.height()),
            artwork.corvane_wordmark(WORDMARK_BOX.width(), WORDMARK_BOX.height())};
}

bool splash_active()
{
    return qApp && qApp->property(SPLASH_ACTIVE_PROPERTY).toBool();
}

StartupSplash::StartupSplash(const SplashArtwork& artwork)
    : QSplashScreen(QPixmap(), Qt::WindowStaysOnTopHint),
      base_(paint_base_picture(artwork)),
      timer_(new QTimer(this))
{
    // base_ is already painted by the initialiser list, which set_countdown relies on to fill the
    // still empty splash pixmap.
    set_splash_active(true);
    set_countdown(FIRST_COUNT);
    setAccessibleName(QStringLiteral("Welcome to %1, Version %2")
                          .arg(QLatin1String(APP_NAME), QLatin1String(VERSION_LABEL)));
    timer_->setInterval(TICK_MS);
    connect(timer_, &QTimer::timeout, this, &StartupSplash::advance_countdown);
}

StartupSplash::~StartupSplash()
{
    set_splash_active(false);
}

void StartupSplash::set_countdown(int seconds)
{
    countdown_ = seconds;
    // A copy, so the numbers of earlier ticks never pile up in base_.
    QPixmap picture = base_;
    {
        // The inner block ends this painter before the picture is passed to setPixmap.
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        draw_band_text(painter, LOADING_BAND, QStringLiteral("Loading..."), splash_font(11), QUIET_TEXT);
        draw_band_text(painter, COUNT_BAND, QString::number(seconds), splash_font(18, QFont::DemiBold),
                       HEADING_TEXT);
    }
    setPixmap(picture);
}

void StartupSplash::start_countdown()
{
    timer_->start();
}

void StartupSplash::advance_countdown()
{
    // Keeps a further call after the end from emitting countdown_finished twice.
    if (finished_)
        return;
    // From 5 the ticks show 4, 3, 2 and 1, and the fifth tick ends the countdown, so 0 is never
    // shown.
    if (countdown_ > 1) {
        set_countdown(countdown_ - 1);
        return;
    }
    timer_->stop();
    finished_ = true;
    // Cleared before the signal, so slots that ask splash_active() already get false.
    set_splash_active(false);
    Q_EMIT countdown_finished();
}

std::unique_ptr<StartupSplash> create_startup_splash(const SplashArtwork& artwork)
{
    return std::make_unique<StartupSplash>(artwork);
}

QTimer* start_startup_countdown(StartupSplash& splash, QWidget& window, std::function<bool()> show_maximized)
{
    // The window is the connection's context, so its raw pointer is not used after it is
    // destroyed. The splash has no such cover and is held by a QPointer.
    QObject::connect(&splash, &StartupSplash::countdown_finished, &window,
                     [splash = QPointer<StartupSplash>(&splash), window = &window,
                      show_maximized = std::move(show_maximized)] {
                         if (show_maximized && show_maximized())
                             window->showMaximized();
                         else
                             window->show();
                         window->raise();
                         window->activateWindow();
                         if (splash)
                             splash->finish(window);
                     });
    splash.start_countdown();
    // The timer is a child of the splash and is deleted with it.
    return &splash.countdown_timer();
}

}  // namespace cvn
