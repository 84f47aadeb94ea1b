// The status line under the panes: a rounded box whose colours say what its
// message is (done or informing, a warning such as a cancel, a failure), and
// amber while an operation runs. Every part of the window writes into it.
#pragma once

#include "cvn/ui/theme.h"

#include <QLabel>

namespace cvn::ui {

class ProcessStatusLabel : public QLabel {
    Q_OBJECT

public:
    // Reads "Ready", in the success colours.
    explicit ProcessStatusLabel(QWidget* parent = nullptr);

    // Switches the box's colours. The label's own style sheet takes precedence
    // over the window's, so the colours hold in every theme. While processing
    // the amber look wins; afterwards the message's kind shows again.
    void set_processing(bool processing);
    bool is_processing() const { return processing_; }

    // The text and the colours of its kind.
    void show_message(const QString& text, StatusKind kind);
    StatusKind kind() const { return kind_; }

private:
    void apply_colours();

    bool processing_ = false;
    StatusKind kind_ = StatusKind::success;
};

}  // namespace cvn::ui
