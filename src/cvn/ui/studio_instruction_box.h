// The framed "Next step" box of a Studio, holding one instruction. A light box
// with dark text in both themes: yellow in the light theme, pale blue in the
// dark one.
#pragma once

#include <QFrame>

class QLabel;

namespace cvn::ui {

// The dynamic property through which a window tells its descendants whether it
// is dark; the main window keeps it in step with its theme.
inline constexpr char DARK_MODE_PROPERTY[] = "darkMode";

class StudioInstructionBox : public QFrame {
    Q_OBJECT

public:
    explicit StudioInstructionBox(QWidget* parent = nullptr);

    // Shows `text` as typed, never as markup: it may hold file names.
    void set_instruction(const QString& text);
    // Recolours the box for the theme.
    void set_dark_mode(bool dark);
    // Recolours every instruction box below `root`.
    static void set_dark_mode_below(QWidget* root, bool dark);

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }

protected:
    // Takes the theme of the nearest ancestor that carries DARK_MODE_PROPERTY
    // before it is first drawn.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_;
    QLabel* message_;
};

}  // namespace cvn::ui
