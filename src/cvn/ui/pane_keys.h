// The keys a pane table answers itself: one table shared by the table and the
// tests, so that a key and its command cannot drift apart.
#pragma once

#include "cvn/ui/pane_table_host.h"

#include <Qt>

#include <optional>

namespace cvn::ui {

// The command `key` with `modifiers` stands for on a pane table, or none.
// The keypad flag is left aside, so the keypad's Delete counts as Delete.
std::optional<PaneCommand> pane_key_command(int key, Qt::KeyboardModifiers modifiers);

}  // namespace cvn::ui
