/*
 * Matches a key press against a fixed table of keys, modifiers and commands, and answers with the
 * command of the first entry that fits, or with nothing.
 */
#include "cvn/ui/pane_keys.h"

namespace cvn::ui {
namespace {

struct PaneKey {
    int key;
    // The exact modifiers the key needs; none listed means any modifiers.
    std::optional<Qt::KeyboardModifiers> modifiers;
    PaneCommand command;
};

const PaneKey PANE_KEYS[] = {
    {Qt::Key_Delete, Qt::NoModifier, PaneCommand::delete_items},
    {Qt::Key_C, Qt::ControlModifier, PaneCommand::copy},
    {Qt::Key_X, Qt::ControlModifier, PaneCommand::cut},
    {Qt::Key_V, Qt::ControlModifier, PaneCommand::paste},
    {Qt::Key_A, Qt::ControlModifier, PaneCommand::select_all},
    {Qt::Key_F5, std::nullopt, PaneCommand::refresh},
    {Qt::Key_F2, std::nullopt, PaneCommand::rename},
    {Qt::Key_Up, Qt::AltModifier, PaneCommand::navigate_up},
};

}  // namespace

std::optional<PaneCommand> pane_key_command(int key, Qt::KeyboardModifiers modifiers)
{
    // Modifiers are compared as a whole, so a keypad flag left in would make Ctrl plus that flag
    // differ from plain Ctrl.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    for (const PaneKey& entry : PANE_KEYS) {
        // Shift+F5 still refreshes, as F5 lists no modifiers; Shift+Delete equals no entry and
        // gives none.
        if (entry.key == key && (!entry.modifiers || *entry.modifiers == held))
            return entry.command;
    }
    return std::nullopt;
}

}  // namespace cvn::ui
