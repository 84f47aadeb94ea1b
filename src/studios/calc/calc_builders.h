// The small builders every Tallyo tab lays itself out with, so that fields,
// groups and rows look and wrap alike on all of them.
#pragma once

#include "cvn/tallyo/units.h"

#include <QList>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace cvn::ui {
class FlowLayout;
class StudioSpinBox;
class StudioDateEdit;
class StudioDateTimeEdit;
}  // namespace cvn::ui

namespace cvn::calc {

// A one-line field holding `text`, 105 to 180 pixels wide.
QLineEdit* line(const QString& text = {});
// A wrapping text.
QLabel* note(const QString& text);
// A titled group added to `parent`; returns the group's vertical layout.
QVBoxLayout* section(QBoxLayout* parent, const QString& title);
// A wrapping row. A label directly followed by a field (anything but a label
// or a button) shares one box with it, 5 pixels apart, so the pair wraps as one.
ui::FlowLayout* row(const QList<QWidget*>& widgets);
// A plain drop-down list, on `selected` when it is among `values`.
QComboBox* choice(const QStringList& values, const QString& selected);
// A choice of the units of `table`, in its order, on `selected`.
QComboBox* unit_choice(tallyo::UnitTable table, const QString& selected);
// A spin box for a signed count, −100,000 to 100,000, on `value`.
ui::StudioSpinBox* signed_count(int value);
// A date field on today with a calendar pop-up, shown "yyyy-MM-dd".
ui::StudioDateEdit* date_field();
// A date-time field on the current local wall-clock time cut to whole
// seconds, with a calendar pop-up, shown "yyyy-MM-dd HH:mm:ss". It holds the
// reading without a zone (UTC inside), so every wall-clock time can be
// entered, also one that the system's zone skips.
ui::StudioDateTimeEdit* date_time_field();

}  // namespace cvn::calc
