// Sizes the Studios share, so their forms line up alike in every tool.
#pragma once

#include <QSize>

namespace cvn::ui {

// The fixed height of the source-file lists of Shiftly and Pixory.
inline constexpr int STUDIO_FILE_LIST_HEIGHT = 64;
// The least height of a Studio field: spin boxes, date edits, labelled fields.
inline constexpr int STUDIO_FIELD_MIN_HEIGHT = 32;

// A field's size hint at least that high. The sheet's own, lower minimum
// replaces the widget's minimum when it is polished, so the hint carries it.
inline QSize studio_field_hint(QSize hint)
{
    return hint.expandedTo(QSize(0, STUDIO_FIELD_MIN_HEIGHT));
}

}  // namespace cvn::ui
