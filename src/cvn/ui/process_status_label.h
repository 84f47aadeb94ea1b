// The status line under the panes: a rounded box, green while idle and amber
// while an operation runs. Every part of the window writes its messages into it.
#pragma once

#include <QLabel>

namespace cvn::ui {

class ProcessStatusLabel : public QLabel {
    Q_OBJECT

public:
    // Reads "Ready", in the idle colours.
    explicit ProcessStatusLabel(QWidget* parent = nullptr);

    // Switches the box's colours. The label's own style sheet takes precedence
    // over the window's, so the colours hold in every theme.
    void set_processing(bool processing);
};

}  // namespace cvn::ui
