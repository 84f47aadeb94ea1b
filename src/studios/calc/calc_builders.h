// The layout builders every Tallyo tab shares.
#pragma once

#include <QList>
#include <QString>

class QLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace cvn::calc {

// `_line`: a one-line field holding `text`, 105 to 180 pixels wide.
QLineEdit* calc_line(const QString& text = {});

// `_section`: a titled group added to `parent`; returns the group's own layout.
QVBoxLayout* calc_section(QVBoxLayout* parent, const QString& title);

// `_row`: a flow layout of `widgets` in which a label directly followed by a
// field (anything but a label or a button) shares one box with it, so the
// pair wraps as one.
QLayout* calc_row(const QList<QWidget*>& widgets);

}  // namespace cvn::calc
