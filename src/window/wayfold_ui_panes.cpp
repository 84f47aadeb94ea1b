// The two panes of the window and the splitter between them.
#include "window/wayfold_ui.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/pane_feedback.h"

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

// The accessible name is set apart from the tool tip because these buttons show only a symbol,
// which says nothing to a screen reader.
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
    // Taken from the parent's style, so the symbol matches the platform's look. It is fetched
    // once, and a style set later does not replace it.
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

// Returns a plain set of pointers by value. The widgets belong to the frame through Qt's parent
// tree, so copying or dropping the set neither duplicates nor frees them.
PaneWidgets WayfoldUI::_make_pane(PaneId pane_id, const QString& default_provider)
{
    // Value-initialised, so a pointer field that is not filled below is null rather than
    // indeterminate.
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
    // The path takes the row's spare width, and the selector and the three buttons keep theirs.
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

    // The table is told which pane it belongs to, so this id must agree with the slot
    // build_pane_splitter stores the pane in.
    pane.table = new ui::DraggableTableWidget(pane_id, pane.frame);
    // A child of the table that attaches itself as its hint badge.
    new ui::PaneFeedback(pane.table);
    layout->addWidget(pane.table, 1);
    return pane;
}

// Fills both slots of `pane_widgets_`, so pane_widgets() returns null pointers until this has run.
void WayfoldUI::build_pane_splitter()
{
    // The assignment yields the array element itself, so these references name the stored panes
    // and not the temporary that was returned.
    const PaneWidgets& left = pane_widgets_[0] = _make_pane(PaneId::Left, QStringLiteral("local"));
    const PaneWidgets& right = pane_widgets_[1] = _make_pane(PaneId::Right, QStringLiteral("cloud"));
    right_explorer_page = right.frame;

    pane_splitter = new QSplitter(Qt::Horizontal, this);
    // Otherwise dragging the handle far enough would shrink a pane to nothing.
    pane_splitter->setChildrenCollapsible(false);
    // Created without a parent; adding it to the splitter below hands over the ownership.
    right_pane_stack = new QStackedWidget;
    // An explicit minimum width takes the place of the one a stacked widget derives from its
    // pages, so a wide page does not keep the user from narrowing this side down to 280. The
    // height of 0 sets no such limit.
    right_pane_stack->setMinimumSize(RIGHT_STACK_MIN_SIZE);
    right_pane_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Added first and therefore page 0, which is also the page a new stack shows.
    right_pane_stack->addWidget(right.frame);
    pane_splitter->addWidget(left.frame);
    pane_splitter->addWidget(right_pane_stack);
    // Equal factors share any width gained or lost by resizing evenly between the two sides.
    pane_splitter->setStretchFactor(0, 1);
    pane_splitter->setStretchFactor(1, 1);
    // The sizes work as weights: a splitter scales them to the width it really has, so 700 and 700
    // means two equal halves on a small window too.
    pane_splitter->setSizes({INITIAL_PANE_WIDTH, INITIAL_PANE_WIDTH});
}

// The indexes must match the order in build_pane_splitter; any id other than Left gets the right
// pane.
const PaneWidgets& WayfoldUI::pane_widgets(PaneId pane) const
{
    return pane_widgets_[pane == PaneId::Left ? 0 : 1];
}

}  // namespace cvn
