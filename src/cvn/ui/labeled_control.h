// A Studio field with its caption: a StudioSpinBox carries the caption as its
// prefix, any other field gets a label before it. The field keeps itself as
// wide as its content.
#pragma once

#include <QString>

class QWidget;

namespace cvn::ui {

// A group widget holding `field` (and for a field that is no StudioSpinBox a
// label with `label` before it), the field `width` wide and at least 32 high.
// A StudioSpinBox's prefix becomes `label` without its trailing colons plus
// ": ", and its width (and the group's) comes from content_width whatever
// `width` says. A ContentSizer keeps the width in step afterwards.
QWidget* labeled_control(const QString& label, QWidget* field, int width);

}  // namespace cvn::ui
