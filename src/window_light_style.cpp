#include "window_light_style.h"

#include <QColor>
#include <QStringList>

#include <cmath>

namespace cvn {
namespace {

// Each channel moved `amount` of the way from `from` to `to`, as "#rrggbb".
QString mix(const char* from, const char* to, double amount)
{
    const QColor a{QLatin1String(from)};
    const QColor b{QLatin1String(to)};
    const auto channel = [amount](int x, int y) {
        return static_cast<int>(std::lround(x * (1 - amount) + y * amount));
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()))
        .name(QColor::HexRgb);
}

// The ocean preset's tints.
constexpr char OCEAN_SURFACE[] = "#e5f4f8";
constexpr char OCEAN_BORDER[] = "#1687a7";

// Pane frames: idle, hovered by the pointer, and active (keyboard commands
// address it). Hover and active take the preset's tint.
QString pane_feedback_rules()
{
    const QString hover_border = mix("#84bdbb", OCEAN_BORDER, 0.22);
    const QString active_border = mix("#0d9488", OCEAN_BORDER, 0.28);
    const QString hover_background = mix("#effaf8", OCEAN_SURFACE, 0.35);
    const QString active_background = mix("#d7f1eb", OCEAN_SURFACE, 0.35);
    return QStringLiteral(R"(
#PaneFrame[paneActive="false"], #PaneFrame[paneActive="true"] { border: 4px solid #bdcdd5; border-radius: 7px; }
#PaneFrame[paneHover="true"] { border-color: %1; background: %2; }
#PaneFrame[paneHover="true"] QTableWidget { background: %2; alternate-background-color: #e8f6f3; }
#PaneFrame[paneHover="true"] QHeaderView::section { background: #e8f6f3; }
#PaneFrame[paneActive="true"] { border-color: %3; background: %4; }
#PaneFrame[paneActive="true"] QTableWidget { background: %4; alternate-background-color: #ccebe3; }
#PaneFrame[paneActive="true"] QHeaderView::section { background: #ccebe3; }
)")
        .arg(hover_border, hover_background, active_border, active_background);
}

// Sizes shared by every theme, so that switching themes never moves the layout.
const char GEOMETRY_RULES[] = R"(
QWidget { font-size: 13px; }
#PaneFrame { border: 1px solid transparent; }
QLabel { border: none; padding: 0; margin: 0; }
QTableWidget { border: 1px solid; font-size: 13px; outline: 0; }
QTableWidget::item { padding: 0 4px; margin: 0; }
QHeaderView::section { border: none; border-right: 1px solid; border-bottom: 1px solid; padding: 4px; margin: 0; font-size: 13px; }
QSplitter::handle { width: 4px; height: 4px; margin: 0; padding: 0; }
QPushButton { border: 1px solid; border-radius: 3px; padding: 0 6px; margin: 0; min-height: 30px; max-height: 30px; font-size: 13px; }
#ActionsButton { min-width: 92px; max-width: 112px; min-height: 22px; max-height: 22px; font-weight: bold; padding-right: 16px; }
#ActionsButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; right: 6px; }
#OperationProgressBox { border: 1px solid; border-radius: 7px; }
#OperationProgressLabel, #OperationEtaLabel { font-size: 11px; }
#OperationProgressBar { border: 1px solid; border-radius: 5px; text-align: center; font-size: 10px; }
#OperationProgressBar::chunk { border-radius: 4px; }
#DocumentToolButton, #ImageToolButton, #EditToolButton, #ArchiveToolButton, #CalcToolButton { border: 1px solid; border-radius: 7px; padding: 0 8px; margin: 0; min-height: 24px; max-height: 24px; font-size: 12px; font-weight: bold; }
#DarkModeLabel { font-size: 12px; font-weight: bold; }
#StudioButtonGroup { border: 1px solid #64748b; border-radius: 9px; }
#StudioGroupLabel { background: transparent; border: none; font-size: 12px; font-weight: bold; padding: 0 5px; }
QPushButton[studioTool="true"] { border: 1px solid #334155; border-bottom: 4px solid #1e293b; border-radius: 12px; padding: 0 9px; font-weight: bold; }
QPushButton[studioTool="true"]:pressed, QPushButton[studioTool="true"]:checked { border-bottom-width: 1px; padding-top: 3px; color: #ffffff; }
QMenu { border: 1px solid; padding: 2px; margin: 0; font-size: 13px; }
QMenu::item { padding: 4px 24px 4px 8px; }
QLineEdit { border: 1px solid; padding: 3px; margin: 0; font-size: 13px; }
QMessageBox, QInputDialog, QDialog, QMessageBox QLabel, QInputDialog QLabel { font-size: 13px; }
QMessageBox QPushButton, QInputDialog QPushButton { border: 1px solid; border-radius: 3px; padding: 0 6px; min-width: 90px; min-height: 30px; max-height: 30px; font-size: 13px; }
#CvnTitleBar QPushButton[titleControl="true"] { min-width: 38px; max-width: 38px; min-height: 25px; max-height: 25px; border: none; border-radius: 4px; padding: 0; font-size: 15px; }
#TitleWordmark { font-size: 14px; font-weight: 700; }
#TitleVersion { font-size: 11px; }
#LocationSelector { border: 1px solid; border-radius: 3px; padding: 0 6px; }
#LocationSelector::drop-down { width: 20px; border: none; }
)";

const char LIGHT_COLOUR_RULES[] = R"(
QWidget { background: #f2f7f8; color: #202020; }
#PaneFrame { background: #f2f7f8; border-color: #777777; }
#OperationProgressBox { background: #ffffff; border-color: #a6bac4; }
#OperationProgressBar { background: #e8f1f4; color: #173f50; border-color: #a6bac4; }
#OperationProgressBar::chunk { background: #167c9e; }
QLabel { background: transparent; color: #202020; }
QTableWidget { background: #ffffff; alternate-background-color: #f3f8fa; color: #202020; border-color: #777777; gridline-color: #d0d0d0; selection-background-color: #167c9e; selection-color: #ffffff; }
QTableWidget::item { background: transparent; }
QTableWidget::item:selected { background: #167c9e; color: #ffffff; }
QHeaderView::section { background: #e8f1f4; color: #202020; border-right-color: #c8c8c8; border-bottom-color: #c8c8c8; }
QSplitter::handle { background: #d0d0d0; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.2 #f8fafc, stop:0.58 #e2e8f0, stop:1 #94a3b8); color: #202020; border: 1px solid #94a3b8; border-bottom: 3px solid #64748b; border-radius: 7px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.22 #dbeafe, stop:0.62 #bfdbfe, stop:1 #60a5fa); }
QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #94a3b8, stop:1 #e2e8f0); border-bottom-width: 1px; padding-top: 2px; }
QPushButton:disabled { color: #8a98a8; }
QMenu { background: #ffffff; color: #202020; border-color: #999999; }
QMenu::item:selected { background: #167c9e; color: #ffffff; }
QMessageBox, QInputDialog, QDialog { background: #f2f7f8; color: #202020; }
QMessageBox QLabel, QInputDialog QLabel { background: transparent; color: #202020; }
QLineEdit { background: #ffffff; color: #202020; border-color: #999999; }
QMessageBox QPushButton, QInputDialog QPushButton { background: #efefef; color: #202020; border-color: #999999; }
#CvnTitleBar, #CvnTitleBar QLabel { background: transparent; }
#TitleWordmark { color: #24364b; }
#TitleVersion { color: #536579; }
#CvnTitleBar QPushButton[titleControl="true"] { background: transparent; color: #24364b; }
#CvnTitleBar QPushButton[titleControl="true"]:hover { background: #d8e2ec; }
#CvnTitleBar QPushButton[titleControl="true"]:pressed { background: #c3d0dc; }
#CvnTitleBar #TitleCloseButton:hover { background: #c42b1c; color: #ffffff; }
#CvnTitleBar #TitleCloseButton:pressed { background: #9f2318; color: #ffffff; }
#LocationSelector { background: #ffffff; color: #202020; border-color: #999999; }
#LocationSelector QAbstractItemView { background: #ffffff; color: #202020; selection-background-color: #167c9e; selection-color: #ffffff; }
#StudioButtonGroup { background: #e5f4f8; border-color: #1687a7; }
#ColorPresetButton { min-width: 20px; max-width: 20px; min-height: 20px; max-height: 20px; padding: 0; margin: 0; border: none; background: transparent; }
)";

// The colours of one tool's launcher: light, accent (the primary), deep and
// secondary of its palette.
struct LauncherColours {
    const char* object_name;
    const char* light;
    const char* accent;
    const char* deep;
    const char* secondary;
};

constexpr LauncherColours LAUNCHERS[] = {
    {"DocumentToolButton", "#60a5fa", "#2563eb", "#1d4ed8", "#dbeafe"},
    {"EditToolButton", "#2dd4bf", "#0d9488", "#0f766e", "#d2f0ed"},
    {"ImageToolButton", "#c084fc", "#9333ea", "#7e22ce", "#eadcf8"},
    {"ArchiveToolButton", "#fbbf24", "#d97706", "#b45309", "#f5e7ca"},
    {"CalcToolButton", "#818cf8", "#4f46e5", "#3730a3", "#e2e1fb"},
};

QString launcher_rules()
{
    QString rules;
    for (const LauncherColours& launcher : LAUNCHERS) {
        rules += QStringLiteral(R"(
#%1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3); color: #ffffff; border-color: %4; border-bottom-color: %4; }
#%1:hover { background: %2; color: #ffffff; border-color: %2; }
#%1:pressed { background: %4; color: #ffffff; border-color: %4; border-bottom-width: 1px; }
#%1:checked { background: %3; color: #ffffff; border: 2px solid %2; border-bottom: 3px solid %4; }
#%1:disabled { background: %5; color: %4; border-color: %3; }
)")
                     .arg(QLatin1String(launcher.object_name), QLatin1String(launcher.light),
                          QLatin1String(launcher.accent), QLatin1String(launcher.deep),
                          QLatin1String(launcher.secondary));
    }
    return rules;
}

}  // namespace

// Later pieces win ties of equal specificity, so the colours come after the
// geometry and the launchers' own colours last.
QString window_light_stylesheet()
{
    return pane_feedback_rules() + QLatin1String(GEOMETRY_RULES) + QLatin1String(LIGHT_COLOUR_RULES) +
           launcher_rules();
}

}  // namespace cvn
