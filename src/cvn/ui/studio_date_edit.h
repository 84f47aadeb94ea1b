// A date edit and a date-time edit with the Studio step buttons in place of
// Qt's own, stepping the section under the cursor.
#pragma once

#include <QDateEdit>
#include <QDateTimeEdit>

namespace cvn::ui {

class StepButtonPair;
class StudioStepButton;

class StudioDateEdit : public QDateEdit {
    Q_OBJECT

public:
    explicit StudioDateEdit(QDate date, QWidget* parent = nullptr);

    // At least 32 high; with a calendar button, wider by its room.
    QSize sizeHint() const override;

    StudioStepButton* up_button() const;
    StudioStepButton* down_button() const;

private:
    StepButtonPair* steps_;
};

class StudioDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT

public:
    explicit StudioDateTimeEdit(const QDateTime& date_time, QWidget* parent = nullptr);

    // At least 32 high; with a calendar button, wider by its room.
    QSize sizeHint() const override;

    StudioStepButton* up_button() const;
    StudioStepButton* down_button() const;

private:
    StepButtonPair* steps_;
};

}  // namespace cvn::ui
