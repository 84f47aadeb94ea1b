/*
 * Measures a field's longest text in its own font and fixes the field's width to it. ContentSizer
 * polls through fit, so a changed maximum, suffix, item list or font is picked up without a signal
 * from the field. When a StudioSpinBox changes width, its group takes the same width and the
 * layout around the group is run again.
 */
#include "cvn/ui/content_sizer.h"

#include "cvn/ui/studio_spin_box.h"

#include <QComboBox>
#include <QLayout>
#include <QSpinBox>
#include <QTimer>

namespace cvn::ui {
namespace {

// Room for a StudioSpinBox's two step buttons, its padding and border.
constexpr int STUDIO_SPIN_ROOM = 96;
// Room for Qt's arrows, padding and border.
constexpr int FIELD_ROOM = 42;
constexpr int SIZE_POLL_INTERVAL_MS = 200;

QString longest_item(const QComboBox& combo)
{
    QString longest;
    for (int index = 0; index < combo.count(); ++index) {
        const QString text = combo.itemText(index);
        // The strict comparison keeps the first of equally long items. An empty combo box gives an
        // empty text, so its width is just the 42 pixels of room.
        if (text.size() > longest.size())
            longest = text;
    }
    return longest;
}

}  // namespace

int content_width(const QWidget* field)
{
    const QFontMetrics metrics = field->fontMetrics();
    if (const auto* spin = qobject_cast<const QSpinBox*>(field)) {
        const QString text = spin->prefix() + QString::number(spin->maximum()) + spin->suffix();
        const int room = qobject_cast<const StudioSpinBox*>(field) ? STUDIO_SPIN_ROOM : FIELD_ROOM;
        return metrics.horizontalAdvance(text) + room;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(field))
        return metrics.horizontalAdvance(longest_item(*combo)) + FIELD_ROOM;
    // Returning the current width makes fit see no difference and leave such a widget alone.
    return field->width();
}

ContentSizer::ContentSizer(QWidget* group, QWidget* field)
    : QObject(group), group_(group), field_(field), timer_(new QTimer(this))
{
    timer_->setInterval(SIZE_POLL_INTERVAL_MS);
    connect(timer_, &QTimer::timeout, this, &ContentSizer::fit);
    QTimer::singleShot(0, this, &ContentSizer::fit);
    timer_->start();
}

void ContentSizer::fit()
{
    // The QPointer turns null when the field is destroyed before its group.
    if (!field_) {
        timer_->stop();
        return;
    }
    const int width = content_width(field_);
    if (width == field_->width())
        return;
    field_->setFixedWidth(width);
    if (!qobject_cast<StudioSpinBox*>(field_.data()))
        return;
    group_->setFixedWidth(width);
    if (QWidget* parent = group_->parentWidget(); parent && parent->layout()) {
        parent->layout()->invalidate();
        parent->layout()->activate();
    }
}

}  // namespace cvn::ui
