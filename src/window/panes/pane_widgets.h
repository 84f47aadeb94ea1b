// The widgets of one pane, as the window's layout builds them. Qt's parent
// tree owns them; the record only points at them.
#pragma once

class QLineEdit;
class QPushButton;

namespace cvn {

namespace ui {
class DraggableTableWidget;
class ElidedPathLabel;
class ExplorerPaneFrame;
class LocationSelector;
}  // namespace ui

// In the order they are built.
struct PaneWidgets {
    ui::ExplorerPaneFrame* frame = nullptr;
    ui::LocationSelector* selector = nullptr;
    ui::ElidedPathLabel* path_label = nullptr;
    QPushButton* copy_path = nullptr;
    QPushButton* save_location = nullptr;
    QPushButton* remove_location = nullptr;
    QPushButton* up = nullptr;
    QPushButton* refresh = nullptr;
    QLineEdit* search = nullptr;
    ui::DraggableTableWidget* table = nullptr;
};

}  // namespace cvn
