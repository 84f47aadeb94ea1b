// The output-folder row of a Studio: "Output Folder:", the folder field, the
// "Use Left Folder" button and optionally "Filename:" with its field. It
// wraps the file name onto a second line when narrower than 650 px and shows
// each empty field's hint only while that field is not being typed into.
#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;

namespace cvn::ui {

// Narrower than this, the file name goes onto a second line.
inline constexpr int OUTPUT_ROW_WRAP_WIDTH = 650;

class OutputRow : public QWidget {
    Q_OBJECT

public:
    // The Studio keeps owning the meaning of the fields: it reads and writes
    // them itself. Both fields are emptied here, whatever they held.
    OutputRow(QLineEdit* path, QPushButton* button, QLineEdit* filename = nullptr, QWidget* parent = nullptr);

    QLineEdit* path() const { return path_; }
    QPushButton* button() const { return button_; }
    QLineEdit* filename() const { return filename_; }
    // Whether the file name sits on a second line; nothing before the first layout.
    std::optional<bool> wrapped() const { return wrapped_; }
    QGridLayout* grid() const { return grid_; }

    void reflow(bool wrapped);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow_focus(QWidget* old_widget, QWidget* now);

    QPointer<QLineEdit> path_;
    QPointer<QPushButton> button_;
    QPointer<QLineEdit> filename_;
    QLabel* folder_label_ = nullptr;
    QLabel* filename_label_ = nullptr;
    QGridLayout* grid_ = nullptr;
    // Each field with its hint; fields destroyed before the row drop out
    // through their guard.
    QList<std::pair<QPointer<QObject>, QString>> hints_;
    std::optional<bool> wrapped_;
};

}  // namespace cvn::ui
