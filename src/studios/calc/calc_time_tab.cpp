// The Time tab: the time in another zone, wall-clock durations, date-times
// moved by hours, minutes and seconds, and time-unit conversion.
#include "studios/calc/calc_studio.h"

#include "cvn/tallyo/duration_text.h"
#include "cvn/tallyo/number.h"
#include "cvn/tallyo/units.h"
#include "cvn/tallyo/wall_clock.h"
#include "cvn/ui/flow_layout.h"
#include "cvn/ui/studio_date_edit.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/calc/calc_builders.h"
#include "studios/calc/world_time.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace cvn {
namespace {

constexpr int COUNTRY_MIN_WIDTH = 175;
constexpr int ZONE_MIN_WIDTH = 210;
constexpr int WORLD_CLOCK_MS = 1000;
constexpr double SECONDS_PER_HOUR = 3600;
constexpr double SECONDS_PER_DAY = 86400;

// The reading of a zone-free editor.
tallyo::LocalDateTime reading(const QDateTimeEdit* field)
{
    // Takes only the displayed date and time; no zone or offset goes into the calculations.
    return {field->date(), field->time()};
}

}  // namespace

// Called from the constructor before the result line exists, so nothing here may record or show a
// result. Choosing the initial country and zone touches only this tab's own widgets.
QWidget* CalcStudio::_time_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    QVBoxLayout* world = calc::section(layout, QStringLiteral("Time in another country / zone"));
    // Both lists are loaded once and must be filled before _country_changed runs, which picks the
    // zone choices from them.
    country_zones_ = calc::country_zones();
    all_zones_ = calc::all_zone_ids();
    country = new QComboBox;
    country->setEditable(true);
    // Text typed into the box is not added to the country list when Enter is pressed.
    country->setInsertPolicy(QComboBox::NoInsert);
    // The combo box has a completer only once it is editable, so this must follow
    // setEditable(true).
    country->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    country->setMinimumWidth(COUNTRY_MIN_WIDTH);
    country->addItem(QString::fromUtf8(calc::ALL_TIME_ZONES));
    country->addItems(country_zones_.keys());
    zone = new QComboBox;
    zone->setMinimumWidth(ZONE_MIN_WIDTH);
    auto* check = new QPushButton(QStringLiteral("Check Time"));
    world->addLayout(calc::row(
        {new QLabel(QStringLiteral("Country")), country, new QLabel(QStringLiteral("Zone / city")), zone, check}));
    world_time_label = calc::note(QString());
    world->addWidget(world_time_label);
    world->addWidget(calc::note(QStringLiteral("Choose a zone/city for countries with several time zones. "
                                             "Daylight-saving time is applied automatically.")));

    QVBoxLayout* clock = calc::section(layout, QStringLiteral("Duration between dates and times"));
    clock->addWidget(calc::note(QStringLiteral(
        "Local clock duration: subtracts the displayed date/time values. No time-zone or DST elapsed-time adjustment.")));
    duration_start = calc::date_time_field();
    duration_end = calc::date_time_field();
    clock->addLayout(calc::row({new QLabel(QStringLiteral("Start")), duration_start, new QLabel(QStringLiteral("End")),
                                duration_end}));
    overnight = new QCheckBox(QStringLiteral("Treat earlier same-date end as next day (overnight)"));
    clock->addWidget(overnight);
    auto* measure = new QPushButton(QStringLiteral("Calculate Duration"));
    clock->addLayout(calc::row({measure}));

    QVBoxLayout* shift = calc::section(layout, QStringLiteral("Add / Subtract Time"));
    time_from = calc::date_time_field();
    shift->addLayout(calc::row({new QLabel(QStringLiteral("From")), time_from}));
    shift_hours = calc::signed_count(0);
    shift_minutes = calc::signed_count(0);
    shift_seconds = calc::signed_count(0);
    shift->addLayout(calc::row({new QLabel(QStringLiteral("Signed hours")), shift_hours,
                                new QLabel(QStringLiteral("Minutes")), shift_minutes,
                                new QLabel(QStringLiteral("Seconds")), shift_seconds}));
    auto* shift_button = new QPushButton(QStringLiteral("Add / Subtract Time"));
    shift->addLayout(calc::row({shift_button}));

    QVBoxLayout* units = calc::section(layout, QStringLiteral("Convert Time Units"));
    time_value = calc::line(QStringLiteral("1"));
    time_unit_from = calc::unit_choice(tallyo::TIME_UNITS, QStringLiteral("hours"));
    time_unit_to = calc::unit_choice(tallyo::TIME_UNITS, QStringLiteral("minutes"));
    auto* convert = new QPushButton(QStringLiteral("Convert Time Units"));
    units->addLayout(calc::row({new QLabel(QStringLiteral("Value")), time_value, time_unit_from,
                                new QLabel(QStringLiteral("to")), time_unit_to, convert}));
    layout->addStretch();

    // The samples are fixed texts, so these fields keep their width while their values change.
    for (QWidget* field : {duration_start, duration_end, time_from})
        add_sized_field(field, {QStringLiteral("2000-12-31 23:59:59")}, 130);
    for (QWidget* field : {shift_hours, shift_minutes, shift_seconds})
        add_sized_field(field, {QStringLiteral("-100000")}, 80);

    // The country box is editable, so this fires while the user types as well as on a choice from
    // the list.
    connect(country, &QComboBox::currentTextChanged, this, &CalcStudio::_country_changed);
    connect(zone, &QComboBox::currentTextChanged, this, &CalcStudio::_update_world_time);
    connect(check, &QPushButton::clicked, this, &CalcStudio::check_world_time);
    connect(measure, &QPushButton::clicked, this, &CalcStudio::duration);
    connect(shift_button, &QPushButton::clicked, this, &CalcStudio::add_time);
    connect(convert, &QPushButton::clicked, this, &CalcStudio::convert_time);

    const QTimeZone system_zone = QTimeZone::systemTimeZone();
    // The system zone's territory name is looked up among the country names; if it is not one of
    // them, the entry for all time zones is the starting choice.
    const QString home = QLocale::territoryToString(system_zone.territory());
    const QString start = country_zones_.contains(home) ? home : QString::fromUtf8(calc::ALL_TIME_ZONES);
    {
        // The signal is blocked and the handler called by hand below. It then runs exactly once,
        // even when the starting text is already the current one and setCurrentText would emit
        // nothing.
        const QSignalBlocker quiet(country);
        country->setCurrentText(start);
    }
    _country_changed(start);
    const QString system_id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // Possible only now that the zone list is filled. If the system zone is not in it, the current
    // choice stays.
    if (zone->findText(system_id) >= 0)
        zone->setCurrentText(system_id);

    // Refreshes the displayed time every second. The ticks only change the label; history entries
    // come from check_world_time.
    world_clock_ = new QTimer(this);
    world_clock_->setInterval(WORLD_CLOCK_MS);
    connect(world_clock_, &QTimer::timeout, this, &CalcStudio::_update_world_time);
    world_clock_->start();
    return page;
}

// Replaces the zone choices with those of the country. A name that is not a key, such as a
// half-typed one, yields an empty list and so leaves the zone box empty until the text matches
// again.
void CalcStudio::_country_changed(const QString& country_text)
{
    QStringList ids;
    if (country_text == QString::fromUtf8(calc::ALL_TIME_ZONES))
        ids = all_zones_;
    else
        ids = country_zones_.value(country_text);
    {
        // Clearing and refilling would each signal a changed zone and redraw the time; with the
        // signals blocked, the time is updated once, after the list is complete.
        const QSignalBlocker quiet(zone);
        zone->clear();
        zone->addItems(ids);
    }
    _update_world_time();
}

QString CalcStudio::_world_time_text(const QDateTime& instant) const
{
    return calc::world_time_line(zone->currentText(), instant);
}

QString CalcStudio::_world_time_text() const
{
    // The current instant is taken in UTC; the zone box alone decides which zone it is shown for.
    return _world_time_text(QDateTime::currentDateTimeUtc());
}

void CalcStudio::_update_world_time()
{
    world_time_label->setText(_world_time_text());
}

// Refreshes the label first, so the recorded answer is the same text the user sees. It calls
// _record directly because there is no calculation to run through _run. With no zone to choose
// from, only the label is updated and nothing is recorded.
void CalcStudio::check_world_time()
{
    _update_world_time();
    if (zone->count() > 0)
        _record(QStringLiteral("Current time in ") + country->currentText(), world_time_label->text());
}

// Both readings and the overnight choice are taken when the button is pressed. The answer also
// names the end that was used, which comes from the measurement and not from the End field.
void CalcStudio::duration()
{
    _run(QStringLiteral("Local clock duration"), [this] {
        const tallyo::ClockDuration measured =
            tallyo::clock_duration(reading(duration_start), reading(duration_end), overnight->isChecked());
        // The count is in milliseconds and is converted to double before dividing, which keeps
        // fractions of a second. A count of 5400000 gives 5400 seconds, 1.5 hours and 0.0625 days.
        const double seconds = double(measured.duration.count()) / 1000;
        return tallyo::readable_duration(seconds) + QStringLiteral(" | ") + tallyo::display(seconds, 8)
               + QStringLiteral(" seconds / ") + tallyo::display(seconds / SECONDS_PER_HOUR, 8)
               + QStringLiteral(" hours / ") + tallyo::display(seconds / SECONDS_PER_DAY, 8)
               + QStringLiteral(" days | End: ") + measured.end.text();
    });
}

// The three counts are signed and passed on separately, so 1 hour and -30 minutes can be combined
// in one shift. An exception from the shift is caught by _run and shown in the result line.
void CalcStudio::add_time()
{
    _run(QStringLiteral("Shifted local date/time"), [this] {
        return tallyo::shift_time(reading(time_from), shift_hours->value(), shift_minutes->value(),
                                  shift_seconds->value())
            .text();
    });
}

// The value is passed on as typed, and a standard exception raised by the conversion appears as an
// error without a history entry. The target unit is part of the answer, so Copy Result includes
// it, as in a number followed by "minutes".
void CalcStudio::convert_time()
{
    _run(QStringLiteral("Time unit conversion"), [this] {
        const QString to = time_unit_to->currentText();
        return tallyo::display(tallyo::convert(time_value->text(), time_unit_from->currentText(), to, tallyo::TIME_UNITS), 8)
               + u' ' + to;
    });
}

}  // namespace cvn
