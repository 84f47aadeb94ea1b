/*
 * Makes the labels, inputs, groups and rows that the tabs compose into pages. Builders that return
 * a widget or a row hand it over without a parent, so the caller must place it in a layout; only
 * the group builder attaches its own result. Unit lists pass through the plain drop-down builder,
 * and rows decide from the widget types alone what stays together.
 */
#include "studios/calc/calc_builders.h"

#include "cvn/ui/flow_layout.h"
#include "cvn/ui/studio_date_edit.h"
#include "cvn/ui/studio_spin_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace cvn::calc {
namespace {

constexpr int LINE_MIN_WIDTH = 105;
constexpr int LINE_MAX_WIDTH = 180;
constexpr int CAPTION_GAP = 5;
constexpr int MAX_COUNT = 100'000;

// Check boxes and push buttons are both QAbstractButton, so neither is glued to a label before it;
// combo boxes, line edits and spin boxes are.
bool is_field(const QWidget* widget)
{
    return !qobject_cast<const QLabel*>(widget) && !qobject_cast<const QAbstractButton*>(widget);
}

}  // namespace

QLineEdit* line(const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setMinimumWidth(LINE_MIN_WIDTH);
    field->setMaximumWidth(LINE_MAX_WIDTH);
    return field;
}

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* section(QBoxLayout* parent, const QString& title)
{
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    parent->addWidget(group);
    return layout;
}

ui::FlowLayout* row(const QList<QWidget*>& widgets)
{
    auto* flow = new ui::FlowLayout;
    for (qsizetype index = 0; index < widgets.size(); ++index) {
        QWidget* widget = widgets[index];
        // The bounds test must stay before widgets[index + 1]: a label at the end of the list has
        // no neighbour and is added alone.
        const bool captioned = qobject_cast<QLabel*>(widget) && index + 1 < widgets.size() && is_field(widgets[index + 1]);
        if (!captioned) {
            flow->addWidget(widget);
            continue;
        }
        auto* pair = new QWidget;
        auto* layout = new QHBoxLayout(pair);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(CAPTION_GAP);
        layout->addWidget(widget);
        // Advancing index here consumes the field, so the loop does not add it a second time.
        layout->addWidget(widgets[++index]);
        flow->addWidget(pair);
    }
    return flow;
}

QComboBox* choice(const QStringList& values, const QString& selected)
{
    auto* box = new QComboBox;
    box->addItems(values);
    // Without a match the box stays on its first entry.
    if (values.contains(selected))
        box->setCurrentText(selected);
    return box;
}

QComboBox* unit_choice(tallyo::UnitTable table, const QString& selected)
{
    QStringList names;
    for (const tallyo::Unit& unit : table)
        names.append(unit.name.toString());
    return choice(names, selected);
}

ui::StudioSpinBox* signed_count(int value)
{
    auto* box = new ui::StudioSpinBox;
    // The range comes first because a spin box clamps a value to the range it has at that moment.
    box->setRange(-MAX_COUNT, MAX_COUNT);
    box->setValue(value);
    return box;
}

ui::StudioDateEdit* date_field()
{
    auto* field = new ui::StudioDateEdit(QDate::currentDate());
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return field;
}

ui::StudioDateTimeEdit* date_time_field()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Rebuilding the time drops the milliseconds, so 14:05:09.731 becomes 14:05:09.
    const QTime whole_seconds(now.time().hour(), now.time().minute(), now.time().second());
    auto* field = new ui::StudioDateTimeEdit(QDateTime(now.date(), whole_seconds, Qt::UTC));
    // A local-time editor cannot hold a skipped hour (02:30 on a spring-forward
    // night) and steps over it; the clock reading itself has no zone.
    field->setTimeSpec(Qt::UTC);
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return field;
}

}  // namespace cvn::calc
