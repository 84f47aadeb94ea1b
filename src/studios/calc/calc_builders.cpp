#include "studios/calc/calc_builders.h"

#include "cvn/ui/flow_layout.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace cvn::calc {
namespace {

constexpr int LINE_MIN_WIDTH = 105;
constexpr int LINE_MAX_WIDTH = 180;
constexpr int PAIR_SPACING = 5;

bool is_field(const QWidget* widget)
{
    return !qobject_cast<const QLabel*>(widget) && !qobject_cast<const QAbstractButton*>(widget);
}

QWidget* pair_box(QWidget* label, QWidget* field)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(PAIR_SPACING);
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

}  // namespace

QLineEdit* calc_line(const QString& text)
{
    auto* line = new QLineEdit(text);
    line->setMinimumWidth(LINE_MIN_WIDTH);
    line->setMaximumWidth(LINE_MAX_WIDTH);
    return line;
}

QVBoxLayout* calc_section(QVBoxLayout* parent, const QString& title)
{
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    parent->addWidget(group);
    return layout;
}

QLayout* calc_row(const QList<QWidget*>& widgets)
{
    auto* row = new ui::FlowLayout;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        QWidget* widget = widgets[i];
        if (qobject_cast<QLabel*>(widget) && i + 1 < widgets.size() && is_field(widgets[i + 1])) {
            row->addWidget(pair_box(widget, widgets[i + 1]));
            ++i;
        } else {
            row->addWidget(widget);
        }
    }
    return row;
}

}  // namespace cvn::calc
