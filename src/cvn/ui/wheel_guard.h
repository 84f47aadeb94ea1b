// Keeps the mouse wheel for scrolling in a long form: a drop-down, spin box
// or date field changes on the wheel only once the user has clicked or
// tabbed into it; otherwise the wheel scrolls the form around it.
#pragma once

class QWidget;

namespace cvn::ui {

// Guards every drop-down and spin box (date fields included) inside `form`,
// as it stands now.
void guard_wheel(QWidget* form);

}  // namespace cvn::ui
