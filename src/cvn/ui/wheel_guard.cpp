#include "cvn/ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWheelEvent>

namespace cvn::ui {
namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* field = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || !field || field->hasFocus())
            return false;
        // Handed to the scroll area holding the field, so the form scrolls.
        for (QWidget* outer = field->parentWidget(); outer; outer = outer->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(outer)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                break;
            }
        }
        return true;
    }
};

void guard(QWidget* field, QObject* guard)
{
    // A wheel over the field must not give it the focus either.
    field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(guard);
}

}  // namespace

void guard_wheel(QWidget* form)
{
    auto* filter = new WheelGuard(form);
    for (QComboBox* field : form->findChildren<QComboBox*>())
        guard(field, filter);
    for (QAbstractSpinBox* field : form->findChildren<QAbstractSpinBox*>())
        guard(field, filter);
}

}  // namespace cvn::ui
