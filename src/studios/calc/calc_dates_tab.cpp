// The Dates tab: the weekday of a date, day and working-day counts between
// two dates with the user's weekend, and dates moved by a number of days.
#include "studios/calc/calc_studio.h"

#include "cvn/preferences.h"
#include "cvn/tallyo/calendar.h"
#include "cvn/ui/flow_layout.h"
#include "cvn/ui/studio_date_edit.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/calc/calc_builders.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvn {
namespace {

// Monday is index 0 and Sunday 6. The order must match tallyo::weekday_number, whose result
// indexes this array without a bounds check.
constexpr std::array<const char*, 7> WEEKDAY_NAMES{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

QString weekday_name(QDate date)
{
    return QString::fromLatin1(WEEKDAY_NAMES[std::size_t(tallyo::weekday_number(date))]);
}

// The same pattern the date fields display, so a recorded date reads just as it did in its field.
QString iso_date(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Lays out three groups, each with its own date fields, so a date changed in one does not move the
// others. The weekend boxes start from the preferences and write back to them on each toggle.
QWidget* CalcStudio::_dates_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    QVBoxLayout* day = calc::section(layout, QStringLiteral("Day of the week"));
    day_date = calc::date_field();
    auto* check = new QPushButton(QStringLiteral("Check Day"));
    weekday_label = new QLabel;
    day->addLayout(calc::row({new QLabel(QStringLiteral("Enter date")), day_date, check, weekday_label}));

    QVBoxLayout* between = calc::section(layout, QStringLiteral("Days and weekdays between dates"));
    between->addWidget(calc::note(QStringLiteral(
        "Signed day and weekday counts run from start toward end. The end date is excluded unless checked.")));
    start_date = calc::date_field();
    end_date = calc::date_field();
    include_end = new QCheckBox(QStringLiteral("Include end date"));
    include_end->setToolTip(
        QStringLiteral("Counts the end date as an additional day; without it, the end date is excluded."));
    between->addLayout(calc::row({new QLabel(QStringLiteral("Start")), start_date, new QLabel(QStringLiteral("End")),
                                  end_date, include_end}));
    auto* count_days = new QPushButton(QStringLiteral("Days Between"));
    auto* count_working = new QPushButton(QStringLiteral("Count Weekdays"));
    between->addLayout(calc::row({count_days, count_working}));
    between->addWidget(new QLabel(QStringLiteral("Weekend days (excluded from weekday count):")));
    // Without preferences the weekend is days 5 and 6, Saturday and Sunday when Monday is 0.
    const QList<int> weekend = preferences_ ? preferences_->tallyo_weekend : QList<int>{5, 6};
    QList<QWidget*> boxes;
    for (std::size_t index = 0; index < WEEKDAYS.size(); ++index) {
        auto* box = new QCheckBox(QString::fromLatin1(WEEKDAYS[index]));
        // The state is set before the signal is connected, so building the tab saves nothing. The
        // other way round, checking box 5 would call _save_weekend while weekend_boxes held only
        // the unchecked boxes 0 to 4, and an empty weekend would replace the stored one.
        box->setChecked(weekend.contains(int(index)));
        connect(box, &QCheckBox::toggled, this, &CalcStudio::_save_weekend);
        // The position in weekend_boxes is the day's number, which _checked_weekend relies on; the
        // boxes must be appended in weekday order and never rearranged. The second list only
        // exists because row() takes QWidget pointers.
        weekend_boxes.append(box);
        boxes.append(box);
    }
    between->addLayout(calc::row(boxes));

    QVBoxLayout* shift = calc::section(layout, QStringLiteral("Add / Subtract Days"));
    shift_base = calc::date_field();
    shift_days = calc::signed_count(1);
    auto* shift_button = new QPushButton(QStringLiteral("Add / Subtract Days"));
    shift->addLayout(calc::row({new QLabel(QStringLiteral("Date")), shift_base, new QLabel(QStringLiteral("Signed days")),
                                shift_days, shift_button}));
    layout->addStretch();

    for (QWidget* field : {static_cast<QWidget*>(day_date), static_cast<QWidget*>(start_date),
                           static_cast<QWidget*>(end_date), static_cast<QWidget*>(shift_base)})
        add_sized_field(field, {QStringLiteral("2000-12-31")}, 130);
    // The sample is the longest text the range of signed_count can produce, so it has to follow a
    // change of that range.
    add_sized_field(shift_days, {QStringLiteral("-100000")}, 80);

    connect(day_date, &QDateEdit::dateChanged, this, &CalcStudio::_update_weekday);
    connect(check, &QPushButton::clicked, this, &CalcStudio::check_day);
    connect(count_days, &QPushButton::clicked, this, &CalcStudio::days_between);
    connect(count_working, &QPushButton::clicked, this, &CalcStudio::count_weekdays);
    connect(shift_button, &QPushButton::clicked, this, &CalcStudio::add_days);
    // The field got today's date before dateChanged was connected, so without this call the label
    // would stay blank until the first edit.
    _update_weekday();
    return page;
}

void CalcStudio::_update_weekday()
{
    weekday_label->setText(weekday_name(day_date->date()));
}

void CalcStudio::check_day()
{
    _update_weekday();
    // The weekday is taken from the label, which is why the label is refreshed first.
    _record(QStringLiteral("Day for ") + iso_date(day_date->date()), weekday_label->text());
}

// From 1 March to 4 March is 3 days, or 4 with the end date included.
void CalcStudio::days_between()
{
    _run(QStringLiteral("Days between dates"), [this] {
        return QString::number(tallyo::days_between(start_date->date(), end_date->date(), include_end->isChecked()))
               + QStringLiteral(" days");
    });
}

// Returns the checked days in ascending order, as 0 to 6, and an empty list when no box is
// checked.
QList<int> CalcStudio::_checked_weekend() const
{
    QList<int> weekend;
    for (qsizetype index = 0; index < weekend_boxes.size(); ++index) {
        if (weekend_boxes[index]->isChecked())
            weekend.append(int(index));
    }
    return weekend;
}

// From a Monday to the next Monday, with Saturday and Sunday off, this counts 5, or 6 with the end
// date included. The weekend list is captured by reference, so _run has to use it before this slot
// returns.
void CalcStudio::count_weekdays()
{
    const QList<int> weekend = _checked_weekend();
    _run(QStringLiteral("Weekdays between dates"), [this, &weekend] {
        return QString::number(
                   tallyo::weekdays_between(start_date->date(), end_date->date(), weekend, include_end->isChecked()))
               + QStringLiteral(" weekdays");
    });
}

// A negative count moves the date back; the initial 1 gives the day after the base date.
void CalcStudio::add_days()
{
    _run(QStringLiteral("Shifted date"),
         [this] { return iso_date(tallyo::shift_date(shift_base->date(), shift_days->value())); });
}

// Runs on every toggle and rewrites the whole list from the boxes. Without preferences the boxes
// still steer the count, but the choice is not kept.
void CalcStudio::_save_weekend()
{
    if (!preferences_)
        return;
    preferences_->tallyo_weekend = _checked_weekend();
    // A failed save is not reported; the boxes stay as the user set them.
    (void)preferences_->save();
}

}  // namespace cvn
