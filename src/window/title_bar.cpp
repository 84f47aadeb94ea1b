/*
 * Draws the custom title bar and turns its button and pointer events into actions on the top-level
 * window. The constructor builds the children and sets one style sheet for both themes;
 * set_dark_mode later flips a property, repolishes the children and asks for the other wordmark.
 * State changes made by the bar or from outside both end in _sync_maximize_button, which reads the
 * window's real state. A drag is handed to the platform on press; if that is refused, drag_offset_
 * carries the grab point from press to move until the release clears it.
 */
#include "window/title_bar.h"

#include "cvn/version.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

namespace cvn {
namespace {

// Each value is pasted into the style sheet as it stands, so it must be a valid style-sheet
// colour. LIGHT and DARK fill the fields by position.
struct ControlColours {
    const char* text;
    const char* disabled_text;
    const char* hover;
    const char* pressed;
    const char* wordmark_text;
    const char* version_text;
};

// The wordmark and version colours follow the theme too: text drawn in place
// of the wordmark must stay readable on the light window background.
constexpr ControlColours LIGHT{"#24364B", "#8A98A8", "#D8E2EC", "#C3D0DC", "#24364B", "#536579"};
constexpr ControlColours DARK{"#F2F5F7", "#7F8B99", "#394657", "#4A586B", "#f1f5f9", "#b8c1cc"};

// The colour rules of one theme, each selector behind `scope`.
QString colour_rules(const QString& scope, const ControlColours& colours)
{
    // The numbers follow the argument order, not the order of the rules: the wordmark's colour is
    // %6 although its rule comes first. With an empty scope and LIGHT the first rule becomes
    // "QLabel#TitleWordmark { color: #24364B; }". One arg() call replaces all seven places in a
    // single pass.
    return QStringLiteral("%1QLabel#TitleWordmark { color: %6; }"
                          "%1QLabel#TitleVersion { color: %7; }"
                          "%1QPushButton[titleControl=\"true\"] { color: %2; }"
                          "%1QPushButton[titleControl=\"true\"]:disabled { color: %3; }"
                          "%1QPushButton[titleControl=\"true\"]:hover { background: %4; }"
                          "%1QPushButton[titleControl=\"true\"]:pressed { background: %5; }")
        .arg(scope, QLatin1String(colours.text), QLatin1String(colours.disabled_text),
             QLatin1String(colours.hover), QLatin1String(colours.pressed), QLatin1String(colours.wordmark_text),
             QLatin1String(colours.version_text));
}

// One sheet for both themes, so switching only flips the bar's `darkMode`
// property: style sheets replaced before the first polish are not picked up
// reliably by the children.
QString style_sheet()
{
    // The light rules have no scope and always match; the dark ones add an id and a property
    // selector, so they are more specific and win while `darkMode` is true. The close button's red
    // rules name two ids and therefore beat the hover and pressed colours of both themes.
    return QStringLiteral(
               "QLabel#TitleWordmark { background: transparent; font-size: 14px; font-weight: 700; }"
               "QLabel#TitleVersion { background: transparent; font-size: 11px; }"
               "QPushButton[titleControl=\"true\"] {"
               " min-width: 38px; max-width: 38px; min-height: 25px; max-height: 25px;"
               " border: none; border-radius: 4px; padding: 0; margin: 0; font-size: 15px;"
               " background: transparent; }") +
           colour_rules(QString(), LIGHT) +
           colour_rules(QStringLiteral("#CvnTitleBar[darkMode=\"true\"] "), DARK) +
           QStringLiteral(
               "#CvnTitleBar QPushButton#TitleCloseButton:hover { background: #C42B1C; color: #ffffff; }"
               "#CvnTitleBar QPushButton#TitleCloseButton:pressed { background: #9F2318; color: #ffffff; }");
}

}  // namespace

TitleBar::TitleBar(QWidget* window, WordmarkSource wordmark_source)
    : QWidget(window), wordmark_source_(std::move(wordmark_source))
{
    // The style sheet's "#CvnTitleBar" selectors depend on this exact name.
    setObjectName(QStringLiteral("CvnTitleBar"));
    setFixedHeight(HEIGHT);
    setAccessibleName(QStringLiteral("%1 title bar").arg(window_title()));

    wordmark = new QLabel(this);
    wordmark->setObjectName(QStringLiteral("TitleWordmark"));
    wordmark->setAccessibleName(QString::fromLatin1(APP_NAME));
    version = new QLabel(QString::fromLatin1(VERSION_LABEL), this);
    version->setObjectName(QStringLiteral("TitleVersion"));

    minimize_button = make_control(QStringLiteral("—"), QStringLiteral("Minimize"));
    maximize_button = make_control(QStringLiteral("□"), QStringLiteral("Maximize"));
    close_button = make_control(QStringLiteral("×"), QStringLiteral("Close"));
    close_button->setObjectName(QStringLiteral("TitleCloseButton"));
    // The parameter `window` hides QWidget::window() here, so this-> is needed to reach the
    // method, which finds the top-level window at the time of the click.
    connect(minimize_button, &QPushButton::clicked, this, [this] { this->window()->showMinimized(); });
    connect(maximize_button, &QPushButton::clicked, this, &TitleBar::toggle_maximized);
    // close() sends a close event, which the window can still refuse.
    connect(close_button, &QPushButton::clicked, this, [this] { this->window()->close(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 2, 3, 2);
    row->setSpacing(7);
    row->addWidget(wordmark);
    row->addWidget(version);
    row->addStretch(1);
    row->addWidget(minimize_button);
    row->addWidget(maximize_button);
    row->addWidget(close_button);

    // Starts in step with dark_, which is false until set_dark_mode is called.
    setProperty("darkMode", false);
    setStyleSheet(style_sheet());
    show_wordmark();
    // Every change of the window's state reaches the button, also those the
    // window manager makes.
    if (window)
        window->installEventFilter(this);
}

// The `titleControl` property is what the shared button rules select on. The fixed 38 × 25 repeats
// the minimum and maximum sizes in the style sheet, so both have to change together.
QPushButton* TitleBar::make_control(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text, this);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setProperty("titleControl", true);
    button->setFixedSize(38, 25);
    return button;
}

void TitleBar::set_dark_mode(bool dark)
{
    dark_ = dark;
    setProperty("darkMode", dark);
    // Qt does not match property selectors again when a dynamic property changes, so each
    // descendant is polished anew. The property has to be set before this loop, or the old theme's
    // rules would be applied again.
    for (QWidget* part : findChildren<QWidget*>()) {
        part->style()->unpolish(part);
        part->style()->polish(part);
        part->update();
    }
    show_wordmark();
}

void TitleBar::show_wordmark()
{
    // Calling an empty std::function throws, so a bar without a source goes straight to the null
    // pixmap and shows the name as text.
    const QPixmap picture = wordmark_source_ ? wordmark_source_(dark_) : QPixmap();
    if (picture.isNull()) {
        wordmark->setPixmap(QPixmap());
        wordmark->setText(QString::fromLatin1(APP_NAME));
    } else {
        wordmark->setText(QString());
        wordmark->setPixmap(picture);
    }
}

void TitleBar::_sync_maximize_button()
{
    const bool maximized = window()->isMaximized();
    const QString name = maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize");
    maximize_button->setText(maximized ? QStringLiteral("❐") : QStringLiteral("□"));
    maximize_button->setAccessibleName(name);
    maximize_button->setToolTip(name);
}

void TitleBar::toggle_maximized()
{
    QWidget* frame = window();
    if (frame->isMaximized())
        frame->showNormal();
    else
        frame->showMaximized();
    // Updates the button without relying on the event filter, which is installed only when the
    // constructor was given a window.
    _sync_maximize_button();
}

bool TitleBar::start_system_move()
{
    // The handle is null until the window has a native window; that counts as a refusal, and the
    // bar then moves the window itself.
    QWindow* handle = window()->windowHandle();
    return handle && handle->startSystemMove();
}

// WindowStateChange is sent after the state has changed, so isMaximized() already gives the new
// answer. The event is passed on, not consumed, and the window still handles it.
bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        _sync_maximize_button();
    return QWidget::eventFilter(watched, event);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The platform may swallow the release that ends a native move, so an offset left from an
    // earlier press is dropped before a new drag begins.
    drag_offset_.reset();
    // Measured from the frame's corner because move() places the frame. A press at (500, 210) on a
    // window at (400, 200) keeps (100, 10); a later move to (530, 250) puts the window at (430,
    // 240).
    if (!start_system_move())
        drag_offset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    // Move events report no single button(), so the held ones are read from buttons(). Without an
    // offset the platform is moving the window, or no drag is under way.
    if (drag_offset_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - *drag_offset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        drag_offset_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Qt delivers the second press of a double-click as this event instead of a mousePressEvent, so it
// starts no second drag.
void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        toggle_maximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace cvn
