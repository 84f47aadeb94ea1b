// A row of square buttons: one selector per mode, then each mode's group of
// action buttons, shown only while its mode is current.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace cvn::studios {

class StudioModeRow : public QWidget {
    Q_OBJECT

public:
    struct Mode {
        QString text;     // "&&" shows one ampersand
        QString tool_tip;
        QString main_tab;  // the selector's `studioMainTab`
    };
    using Action = QPair<QString, std::function<void()>>;

    // Square buttons: fixed height 90, width max(44, widest line + 14).
    static constexpr int SQUARE_HEIGHT = 90;
    static constexpr int MIN_SQUARE_WIDTH = 44;
    static constexpr int SQUARE_PADDING = 14;

    // The first mode starts current.
    StudioModeRow(const QList<Mode>& modes, QWidget* parent = nullptr);

    // A square button (not added to the row); its tool tip is its text with
    // line breaks as blanks and "&&" as "&".
    QPushButton* button(const QString& text);
    // Appends the next mode's group: each title's first blank becomes a line
    // break. Returns the buttons in order.
    QList<QPushButton*> add_actions(const QList<Action>& actions);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);

Q_SIGNALS:
    void currentChanged(int index);

private:
    QHBoxLayout* layout_;
    QList<QPushButton*> selectors_;
    QList<QList<QPushButton*>> groups_;
    int current_ = 0;
};

}  // namespace cvn::studios
