// The two panes of the window and the splitter between them.
#include "window/wayfold_ui.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/location_selector.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace cvn {
namespace {

constexpr QSize PATH_BUTTON_SIZE{34, 30};
constexpr QSize PATH_BUTTON_ICON_SIZE{18, 18};
constexpr QSize NAVIGATION_BUTTON_SIZE{105, 30};
constexpr int PATH_LABEL_MIN_HEIGHT = 30;
constexpr int SEARCH_MIN_WIDTH = 180;
constexpr QSize RIGHT_STACK_MIN_SIZE{280, 0};
constexpr int INITIAL_PANE_WIDTH = 700;

QPushButton* path_button(const QString& tool_tip, const QString& accessible_name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFixedSize(PATH_BUTTON_SIZE);
    button->setToolTip(tool_tip);
    button->setAccessibleName(accessible_name);
    return button;
}

QPushButton* icon_path_button(QStyle::StandardPixmap icon, const QString& tool_tip,
                              const QString& accessible_name, QWidget* parent)
{
    QPushButton* button = path_button(tool_tip, accessible_name, parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(PATH_BUTTON_ICON_SIZE);
    return button;
}

QPushButton* navigation_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(NAVIGATION_BUTTON_SIZE);
    return button;
}

}  // namespace

WayfoldUI::PaneWidgets WayfoldUI::_make_pane(const QString& pane_id, const QString& default_provider)
{
    PaneWidgets pane{};
    pane.frame = new ui::ExplorerPaneFrame(this);
    auto* layout = new QVBoxLayout(pane.frame);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(5);

    auto* location_row = new QHBoxLayout;
    pane.selector = new ui::LocationSelector(default_provider, pane.frame);
    pane.path_label = new ui::ElidedPathLabel(pane.frame);
    pane.path_label->setMinimumHeight(PATH_LABEL_MIN_HEIGHT);
    pane.path_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pane.copy_path = path_button(QStringLiteral("Copy full path"), QStringLiteral("Copy full path"), pane.frame);
    pane.copy_path->setText(QStringLiteral("📋"));
    pane.save_location = icon_path_button(QStyle::SP_DialogSaveButton,
                                          QStringLiteral("Save this folder to Saved locations (up to 7)"),
                                          QStringLiteral("Save location"), pane.frame);
    pane.remove_location = icon_path_button(
        QStyle::SP_DialogCancelButton, QStringLiteral("Remove this folder from Saved locations; files are not deleted"),
        QStringLiteral("Remove saved location"), pane.frame);
    location_row->addWidget(pane.selector);
    location_row->addWidget(pane.path_label, 1);
    location_row->addWidget(pane.copy_path);
    location_row->addWidget(pane.save_location);
    location_row->addWidget(pane.remove_location);
    layout->addLayout(location_row);

    auto* navigation_row = new QHBoxLayout;
    pane.up = navigation_button(QStringLiteral("⬆ Up"), pane.frame);
    pane.refresh = navigation_button(QStringLiteral("🔄 Refresh"), pane.frame);
    pane.search = new QLineEdit(pane.frame);
    pane.search->setClearButtonEnabled(true);
    pane.search->setPlaceholderText(QStringLiteral("Search name or pattern (*.png)…"));
    pane.search->setMinimumWidth(SEARCH_MIN_WIDTH);
    navigation_row->addWidget(pane.up);
    navigation_row->addWidget(pane.refresh);
    navigation_row->addWidget(pane.search, 1);
    layout->addLayout(navigation_row);

    pane.table = new ui::DraggableTableWidget(pane_id, pane.frame);
    layout->addWidget(pane.table, 1);
    return pane;
}

void WayfoldUI::build_pane_splitter()
{
    const PaneWidgets left = _make_pane(QStringLiteral("left"), QStringLiteral("local"));
    local_selector = left.selector;
    lbl_local_path = left.path_label;
    btn_copy_local_path = left.copy_path;
    btn_save_local_location = left.save_location;
    btn_remove_local_location = left.remove_location;
    btn_local_back = left.up;
    btn_local_refresh = left.refresh;
    local_search = left.search;
    local_list = left.table;

    const PaneWidgets right = _make_pane(QStringLiteral("right"), QStringLiteral("cloud"));
    cloud_selector = right.selector;
    lbl_cloud_path = right.path_label;
    btn_copy_cloud_path = right.copy_path;
    btn_save_cloud_location = right.save_location;
    btn_remove_cloud_location = right.remove_location;
    btn_cloud_back = right.up;
    btn_cloud_refresh = right.refresh;
    cloud_search = right.search;
    cloud_list = right.table;

    pane_frames.insert(QStringLiteral("left"), left.frame);
    pane_frames.insert(QStringLiteral("right"), right.frame);
    right_explorer_page = right.frame;

    pane_splitter = new QSplitter(Qt::Horizontal, this);
    pane_splitter->setChildrenCollapsible(false);
    right_pane_stack = new QStackedWidget;
    right_pane_stack->setMinimumSize(RIGHT_STACK_MIN_SIZE);
    right_pane_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right_pane_stack->addWidget(right.frame);
    pane_splitter->addWidget(left.frame);
    pane_splitter->addWidget(right_pane_stack);
    pane_splitter->setStretchFactor(0, 1);
    pane_splitter->setStretchFactor(1, 1);
    pane_splitter->setSizes({INITIAL_PANE_WIDTH, INITIAL_PANE_WIDTH});
}

}  // namespace cvn
