#include "wayfold_ui_standins.h"

#include "cvn/version.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace cvn {
namespace {

constexpr int TITLE_BAR_HEIGHT_PX = 31;
constexpr QSize TITLE_BUTTON_SIZE{38, 25};
constexpr QSize SWATCH_SIZE{20, 20};
constexpr int SWATCH_INSET_PX = 2;

QPushButton* title_control(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setProperty("titleControl", true);
    button->setFixedSize(TITLE_BUTTON_SIZE);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

TitleBarStandIn::TitleBarStandIn(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("CvnTitleBar"));
    setFixedHeight(TITLE_BAR_HEIGHT_PX);
    setAccessibleName(window_title() + QStringLiteral(" title bar"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 2, 3, 2);
    row->setSpacing(7);
    wordmark = new QLabel(QLatin1String(APP_NAME), this);
    wordmark->setObjectName(QStringLiteral("TitleWordmark"));
    wordmark->setAccessibleName(QLatin1String(APP_NAME));
    version = new QLabel(QLatin1String(VERSION_LABEL), this);
    version->setObjectName(QStringLiteral("TitleVersion"));
    minimize_button = title_control(QStringLiteral("—"), QStringLiteral("Minimize"), this);
    maximize_button = title_control(QStringLiteral("□"), QStringLiteral("Maximize"), this);
    close_button = title_control(QStringLiteral("×"), QStringLiteral("Close"), this);
    close_button->setObjectName(QStringLiteral("TitleCloseButton"));
    row->addWidget(wordmark);
    row->addWidget(version);
    row->addStretch(1);
    row->addWidget(minimize_button);
    row->addWidget(maximize_button);
    row->addWidget(close_button);

    connect(minimize_button, &QPushButton::clicked, this, [this] { this->window()->showMinimized(); });
    connect(maximize_button, &QPushButton::clicked, this, &TitleBarStandIn::toggle_maximized);
    connect(close_button, &QPushButton::clicked, this, [this] { this->window()->close(); });
}

void TitleBarStandIn::toggle_maximized()
{
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    sync_maximize_button();
}

void TitleBarStandIn::sync_maximize_button()
{
    const bool maximized = window()->isMaximized();
    const QString name = maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize");
    maximize_button->setText(maximized ? QStringLiteral("❐") : QStringLiteral("□"));
    maximize_button->setToolTip(name);
    maximize_button->setAccessibleName(name);
}

void TitleBarStandIn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleBarStandIn::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        toggle_maximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TitleBarStandIn::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        sync_maximize_button();
}

PresetSwatchStandIn::PresetSwatchStandIn(const QString& preset, const QColor& fill, const QColor& ring,
                                         QWidget* parent)
    : QPushButton(parent), preset_(preset), fill_(fill), ring_(ring)
{
    setObjectName(QStringLiteral("ColorPresetButton"));
    setCheckable(true);
    setFixedSize(SWATCH_SIZE);
    const QString name = preset.left(1).toUpper() + preset.mid(1);
    setToolTip(name);
    setAccessibleName(name + QStringLiteral(" colour preset"));
    setCursor(Qt::PointingHandCursor);
}

void PresetSwatchStandIn::nextCheckState() {}

void PresetSwatchStandIn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(SWATCH_INSET_PX, SWATCH_INSET_PX, -SWATCH_INSET_PX,
                                                  -SWATCH_INSET_PX);
    painter.setBrush(fill_);
    painter.setPen(isChecked() ? QPen(Qt::white, 2) : QPen(ring_, 1));
    painter.drawEllipse(circle);
    if (isChecked()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(fill_.lighter(175), 1));
        painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
}

QPixmap tool_icon_pixmap_standin(const QString&, int)
{
    return {};
}

QPixmap integrated_tools_logo_standin(int, int, bool)
{
    return {};
}

}  // namespace cvn
