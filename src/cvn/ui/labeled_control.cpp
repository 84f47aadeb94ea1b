/*
 * The caption is placed first, as prefix or label, then the field is sized and put in the row, and
 * last a ContentSizer is attached to group and field.
 */
#include "cvn/ui/labeled_control.h"

#include "cvn/ui/content_sizer.h"
#include "cvn/ui/studio_metrics.h"
#include "cvn/ui/studio_spin_box.h"

#include <QHBoxLayout>
#include <QLabel>

namespace cvn::ui {
namespace {

constexpr int LABEL_SPACING = 4;

QString without_trailing_colons(QString text)
{
    // "Size::" becomes "Size", so the prefix reads "Size: " with a single colon.
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

}  // namespace

QWidget* labeled_control(const QString& label, QWidget* field, int width)
{
    // The group has no parent yet, so the caller must place it in a layout or give it one; adding
    // the field to the row makes the group its parent.
    auto* group = new QWidget;
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(LABEL_SPACING);
    auto* spin = qobject_cast<StudioSpinBox*>(field);
    if (spin) {
        spin->setPrefix(without_trailing_colons(label) + QStringLiteral(": "));
        width = content_width(spin);
    } else {
        auto* caption = new QLabel(label, group);
        caption->setTextFormat(Qt::PlainText);
        row->addWidget(caption);
    }
    field->setFixedWidth(width);
    field->setMinimumHeight(STUDIO_FIELD_MIN_HEIGHT);
    row->addWidget(field);
    // Only here is the field alone in the group; otherwise the caption needs room too.
    if (spin)
        group->setFixedWidth(width);
    new ContentSizer(group, field);
    return group;
}

}  // namespace cvn::ui
