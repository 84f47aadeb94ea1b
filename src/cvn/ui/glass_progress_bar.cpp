/*
 * A maximum of 0 is the one mark of the busy state: begin() sets it, and finish() or a changed
 * value ends it. While busy, the timer moves the phase and asks for a repaint. Each paint hands
 * range, value and phase to glass_bar_look(), which works out geometry, colours and text, and then
 * draws track, fill and text in that order, each over the last.
 */
#include "cvn/ui/glass_progress_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace cvn::ui {
namespace {

constexpr int BAR_HEIGHT = 26;
constexpr int SWEEP_INTERVAL_MS = 40;
// 40 ticks: one sweep in 1.6 s.
constexpr double SWEEP_STEP = 0.025;
constexpr double BUSY_SHARE = 0.22;
// Above this share the text stands on the fill and turns white.
constexpr double WHITE_TEXT_SHARE = 0.42;
// The fill sits this far inside the track.
constexpr qreal FILL_INSET = 4;

const QColor RED(0xdc, 0x26, 0x26);
const QColor AMBER(0xf5, 0x9e, 0x0b);
const QColor GREEN(0x16, 0xa3, 0x4a);
const QColor BUSY_FILL(0x25, 0x63, 0xeb);
const QColor TRACK_EDGE(0x64, 0x74, 0x8b);
const QColor DARK_TEXT(0x33, 0x41, 0x55);
const QColor WHITE_TEXT_EDGE(0x0f, 0x17, 0x2a, 170);

QColor blend(const QColor& from, const QColor& to, double amount)
{
    // Each channel is rounded on its own. Halfway from RED to AMBER, red goes from 220 to 245 and
    // gives 232.5, which becomes 233.
    const auto channel = [amount](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * amount)); };
    return {channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue())};
}

}  // namespace

QColor glass_fallback_colour(int value)
{
    const int clamped = std::clamp(value, 0, 100);
    // Each half of the range has its own blend, with amber as the shared end: 25 is halfway from
    // red to amber, 75 halfway from amber to green.
    if (clamped <= 50)
        return blend(RED, AMBER, clamped / 50.0);
    return blend(AMBER, GREEN, (clamped - 50) / 50.0);
}

GlassBarLook glass_bar_look(const QRectF& rect, int minimum, int maximum, int value, double phase,
                            const QString& accent)
{
    GlassBarLook look;
    // One pixel on each side leaves room for the outer half of the 1.2 wide outline, which would
    // otherwise be clipped.
    look.outer = rect.adjusted(1, 1, -1, -1);
    const bool busy = maximum == 0;
    // The lower bound of 1 avoids a division by zero when minimum and maximum are equal but not 0.
    const double share = busy ? BUSY_SHARE : double(value - minimum) / std::max(1, maximum - minimum);
    const qreal inner_width = look.outer.width() - 2 * FILL_INSET;
    const qreal fill_height = std::max<qreal>(1, look.outer.height() - 2 * FILL_INSET);
    // The fill is never narrower than it is high, so its rounded ends stay whole. A bar 210 by 26
    // has an inner width of 200 and a fill height of 16: 3 % would be 6 wide and is raised to 16,
    // as is 0 %, while 50 % gives 100. The outer limit wins when the bar itself is too narrow for
    // that.
    const qreal fill_width = std::min(inner_width, std::max(fill_height, share * inner_width));
    if (fill_width > 0) {
        qreal left = look.outer.left() + FILL_INSET;
        // The phase covers only the free room, so the fill stays inside the track. With an inner
        // width of 200 the busy fill is 44 wide and phase 0.5 moves it 78 to the right.
        if (busy)
            left += (inner_width - fill_width) * phase;
        look.fill = QRectF(left, look.outer.top() + FILL_INSET, fill_width, fill_height);
    }
    look.fill_colour = !accent.isEmpty() ? QColor(accent) : busy ? BUSY_FILL : glass_fallback_colour(value);
    // The number shown is the value itself, not the share; the two agree in the 0 to 100 range
    // that begin() sets.
    look.text = busy ? QStringLiteral("Working\u2026") : QString::number(value) + QLatin1Char('%');
    look.text_colour = share > WHITE_TEXT_SHARE ? QColor(Qt::white) : DARK_TEXT;
    return look;
}

GlassProgressBar::GlassProgressBar(QWidget* parent) : QProgressBar(parent), sweep_timer_(new QTimer(this))
{
    setRange(0, 100);
    setValue(0);
    setFixedHeight(BAR_HEIGHT);
    setTextVisible(false);
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    sweep_timer_->setInterval(SWEEP_INTERVAL_MS);
    connect(sweep_timer_, &QTimer::timeout, this, &GlassProgressBar::advance_sweep);
    connect(this, &QProgressBar::valueChanged, this, &GlassProgressBar::leave_busy_state);
    hide();
}

void GlassProgressBar::begin(bool busy)
{
    if (busy) {
        setRange(0, 0);
        // Below every percentage, so that the first value of any kind, 0
        // included, is a change that reports itself.
        reset();
        sweep_timer_->start();
    } else {
        sweep_timer_->stop();
        // The range comes before the value: if setValue(0) reports a change, leave_busy_state()
        // finds the bar already determinate.
        setRange(0, 100);
        setValue(0);
    }
    show();
}

void GlassProgressBar::finish()
{
    sweep_timer_->stop();
    setRange(0, 100);
    setValue(0);
    hide();
}

void GlassProgressBar::leave_busy_state()
{
    sweep_timer_->stop();
    // The new range keeps the value that was just set: a 0-to-0 bar takes any.
    if (busy())
        setRange(0, 100);
}

void GlassProgressBar::advance_sweep()
{
    // The remainder keeps the phase below 1, so the fill starts again from the left after reaching
    // the right end.
    phase_ = std::fmod(phase_ + SWEEP_STEP, 1.0);
    update();
}

void GlassProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GlassBarLook look =
        glass_bar_look(QRectF(rect()), minimum(), maximum(), value(), phase_, property("studioAccent").toString());

    const qreal track_radius = look.outer.height() / 2;
    QLinearGradient track(look.outer.topLeft(), look.outer.bottomLeft());
    track.setColorAt(0, QColor(0xf8, 0xfa, 0xfc));
    track.setColorAt(0.55, QColor(0xcb, 0xd5, 0xe1));
    track.setColorAt(1, TRACK_EDGE);
    painter.setPen(QPen(TRACK_EDGE, 1.2));
    painter.setBrush(track);
    painter.drawRoundedRect(look.outer, track_radius, track_radius);

    if (!look.fill.isEmpty()) {
        const qreal fill_radius = look.fill.height() / 2;
        QLinearGradient fill(look.fill.topLeft(), look.fill.bottomLeft());
        fill.setColorAt(0, look.fill_colour.lighter(155));
        fill.setColorAt(0.45, look.fill_colour);
        fill.setColorAt(1, look.fill_colour.darker(125));
        painter.setPen(QPen(look.fill_colour.darker(135), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(look.fill, fill_radius, fill_radius);
    }

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    // White text turns on at 43 %, while the centred text still stands on
    // the pale track: a dark edge around it keeps it readable there too.
    if (look.text_colour == Qt::white) {
        // Four copies shifted by one pixel form the edge. They must be drawn before the white
        // text, which then covers their middle.
        painter.setPen(WHITE_TEXT_EDGE);
        for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            painter.drawText(look.outer.translated(offset), Qt::AlignCenter, look.text);
    }
    painter.setPen(look.text_colour);
    painter.drawText(look.outer, Qt::AlignCenter, look.text);
}

}  // namespace cvn::ui
