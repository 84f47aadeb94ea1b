// The kit's form controls: the painted check box, the step buttons of spin
// boxes and date edits, and labelled fields that keep as wide as their content.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/content_sizer.h"
#include "cvn/ui/labeled_control.h"
#include "cvn/ui/studio_check_box.h"
#include "cvn/ui/studio_date_edit.h"
#include "cvn/ui/studio_spin_box.h"
#include "cvn/ui/studio_step_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// The check box's box spans x 1 to 19, centred vertically.
QColor box_fill(const QImage& image)
{
    // With a height of 30 this is pixel (3, 21), in the lower left of the box: inside its border
    // and clear of the tick, so the fill can be compared exactly.
    return image.pixelColor(3, image.height() / 2 + 6);
}

// How many pixels inside the box are near `colour`: the tick's stroke.
int tick_pixels(const QImage& image, const QColor& colour)
{
    // For an image 30 high the 18 px box starts at y 6, so rows 8 to 21 and columns 3 to 16 are
    // scanned, 14 by 14 pixels that leave the border out.
    const int top = (image.height() - 18) / 2;
    int count = 0;
    for (int y = top + 2; y < top + 16; ++y) {
        for (int x = 3; x < 17; ++x)
            count += cvn::test::colour_distance(image.pixelColor(x, y), colour) <= 40;
    }
    return count;
}

// Which step buttons could be pressed at the moment steps() was called; it does not follow later
// changes.
struct Steps {
    bool up;
    bool down;
};

// A template, so that spin boxes, date edits and date-time edits can all be asked; the type needs
// just up_button() and down_button().
template <typename Box>
Steps steps(const Box& box)
{
    return {box.up_button()->isEnabled(), box.down_button()->isEnabled()};
}

}  // namespace

class TestStudioControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_check_box_paints_its_states_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("tick");
        QTest::newRow("checked") << true << true << QColor("#2563eb") << QColor(Qt::white);
        QTest::newRow("checked, disabled") << true << false << QColor("#e2e8f0") << QColor("#64748b");
        // An invalid tick colour means that no tick is expected; the test then looks for white,
        // the tick colour of the enabled box, and must find none.
        QTest::newRow("unchecked") << false << true << QColor("#e2e8f0") << QColor();
    }
    void the_check_box_paints_its_states()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QColor, fill);
        QFETCH(QColor, tick);
        cvn::ui::StudioCheckBox box(QStringLiteral("Keep Aspect Ratio"));
        box.setChecked(checked);
        box.setEnabled(enabled);
        QCOMPARE(box.sizeHint(),
                 QSize(box.fontMetrics().horizontalAdvance(QStringLiteral("Keep Aspect Ratio")) + 29, 30));
        // box_fill() and tick_pixels() work out their places from the image's height, so the box
        // takes its hinted size of 30 px before it is grabbed. grab() draws it without showing it.
        box.resize(box.sizeHint());
        const QImage image = box.grab().toImage();
        QCOMPARE(box_fill(image), fill);
        if (tick.isValid())
            QVERIFY2(tick_pixels(image, tick) >= 12, "no tick drawn");
        else
            QCOMPARE(tick_pixels(image, QColor(Qt::white)), 0);
    }

    void a_click_anywhere_on_the_check_box_toggles_it()
    {
        cvn::ui::StudioCheckBox box(QStringLiteral("Keep Aspect Ratio"));
        box.resize(box.sizeHint());
        // Five pixels from the right end, over the caption and far from the painted box, which
        // ends at x 19.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 5, 15));
        QVERIFY(box.isChecked());
    }

    void spin_box_steps_follow_the_value_and_range()
    {
        cvn::ui::StudioSpinBox spin;
        spin.setRange(1, 100);
        spin.setValue(50);
        QCOMPARE(steps(spin).up, true);
        QCOMPARE(steps(spin).down, true);
        spin.setValue(100);
        QCOMPARE(steps(spin).up, false);
        QCOMPARE(steps(spin).down, true);
        // The button is disabled at the maximum, and click() on a disabled button does nothing, so
        // the value stays at 100.
        spin.up_button()->click();
        QCOMPARE(spin.value(), 100);
        // The value does not change here: a new range alone must bring the up button back. Further
        // down, setMinimum(101) does the reverse for the down button, with the value at 101.
        spin.setMaximum(200);
        QCOMPARE(steps(spin).up, true);
        spin.up_button()->click();
        QCOMPARE(spin.value(), 101);
        spin.setMinimum(101);
        QCOMPARE(steps(spin).down, false);
        // With wrapping neither end is a stop, so both buttons open although the value is at its
        // minimum. Stepping down from 101 then lands on the maximum, 200.
        spin.setWrapping(true);
        QCOMPARE(steps(spin).up, true);
        QCOMPARE(steps(spin).down, true);
        spin.down_button()->click();
        QCOMPARE(spin.value(), 200);
        spin.setEnabled(false);
        QCOMPARE(steps(spin).up, false);
        QCOMPARE(steps(spin).down, false);
        // The value is 200, the maximum, so the up button returns just because wrapping is still
        // on: enabling the box works the state out afresh.
        spin.setEnabled(true);
        QCOMPARE(steps(spin).up, true);
    }

    void step_buttons_sit_at_the_right_end()
    {
        cvn::ui::StudioSpinBox spin;
        spin.resize(160, 33);
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));
        // The up button covers x 111 to 131 and the down button 135 to 155, which leaves 3 px
        // between them and 4 px to the right edge. Vertically, 22 px centred in 33 start at 5.
        QCOMPARE(spin.up_button()->geometry(), QRect(160 - 49, 5, 21, 22));
        QCOMPARE(spin.down_button()->geometry(), QRect(160 - 25, 5, 21, 22));
        QCOMPARE(spin.up_button()->accessibleName(), QStringLiteral("Increase value"));
        QCOMPARE(spin.down_button()->toolTip(), QStringLiteral("Decrease value"));
        // Without a focus policy, a click on a step button leaves the keyboard focus where it was,
        // in the field for instance.
        QCOMPARE(spin.up_button()->focusPolicy(), Qt::NoFocus);
        QVERIFY(spin.minimumHeight() >= 32);

        cvn::ui::StudioDateEdit plain(QDate(2026, 3, 14));
        cvn::ui::StudioDateEdit calendar(QDate(2026, 3, 14));
        calendar.setCalendarPopup(true);
        for (cvn::ui::StudioDateEdit* edit : {&plain, &calendar}) {
            edit->resize(200, 32);
            edit->show();
            QVERIFY(QTest::qWaitForWindowExposed(edit));
        }
        QCOMPARE(plain.up_button()->x(), 200 - 49);
        // The calendar's drop-down arrow keeps the right end, so both step buttons move 22 px to
        // the left: the up button from 151 to 129.
        QCOMPARE(calendar.up_button()->x(), 200 - 49 - 22);
        QCOMPARE(calendar.down_button()->x(), 200 - 25 - 22);
    }

    // Whether a step is possible depends on the section as well as the date, so the buttons have
    // to follow the cursor, the date and the limits together.
    void a_date_edit_steps_the_section_under_the_cursor()
    {
        cvn::ui::StudioDateEdit edit(QDate(2026, 12, 31));
        edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit.setMaximumDate(QDate(2026, 12, 31));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        auto* line = edit.findChild<QLineEdit*>();
        QVERIFY(line);
        line->setCursorPosition(9);  // in the day
        // The state follows the cursor with a delay, hence the QTRY forms, which run the event
        // loop until the value fits.
        QTRY_COMPARE(edit.currentSection(), QDateTimeEdit::DaySection);
        QTRY_COMPARE(steps(edit).up, false);
        QCOMPARE(steps(edit).down, true);
        edit.setDate(QDate(2026, 11, 15));
        QTRY_COMPARE(steps(edit).up, true);

        // The day can step up, the year cannot: moving the cursor alone
        // decides, one turn of the event loop later.
        edit.setDate(QDate(2026, 12, 1));
        QTRY_COMPARE(steps(edit).up, true);
        line->setCursorPosition(1);
        QTRY_COMPARE(steps(edit).up, false);
        // The cursor is in the year, so one step down takes a year off, not a day: 2026-12-01
        // becomes 2025-12-01.
        edit.down_button()->click();
        QCOMPARE(edit.date(), QDate(2025, 12, 1));
    }

    void a_date_time_edit_has_the_same_step_buttons()
    {
        cvn::ui::StudioDateTimeEdit edit(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
        edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        // The section is chosen directly here, so the edit needs neither a window nor a cursor
        // move; the step then adds an hour to 09:30.
        edit.setCurrentSection(QDateTimeEdit::HourSection);
        edit.up_button()->click();
        QCOMPARE(edit.time(), QTime(10, 30));
        edit.setEnabled(false);
        QCOMPARE(steps(edit).up, false);
        QCOMPARE(steps(edit).down, false);
    }

    void a_labelled_spin_box_carries_its_label_as_prefix()
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* spin = new cvn::ui::StudioSpinBox;
        spin->setRange(1, 100);
        QWidget* group = cvn::ui::labeled_control(QStringLiteral("Quality:"), spin, 40);
        row->addWidget(group);
        // A spin box shows its label as its own prefix, with a space added, so no separate QLabel
        // may appear beside it.
        QVERIFY(group->findChildren<QLabel*>().isEmpty());
        QCOMPARE(spin->prefix(), QStringLiteral("Quality: "));
        // The width is taken from the longest text the range allows, "Quality: 100", and not from
        // the current value; otherwise the field would change its width while stepping.
        const int width = spin->fontMetrics().horizontalAdvance(QStringLiteral("Quality: 100")) + 96;
        QCOMPARE(spin->width(), width);
        QCOMPARE(group->width(), width);
        QVERIFY(spin->minimumHeight() >= 32);

        spin->setSuffix(QStringLiteral(" %"));
        const int wider = spin->fontMetrics().horizontalAdvance(QStringLiteral("Quality: 100 %")) + 96;
        // The new suffix is not announced to the group; its sizer has to notice it by itself, and
        // within 250 ms.
        QTRY_COMPARE_WITH_TIMEOUT(spin->width(), wider, 250);
        QCOMPARE(group->maximumWidth(), wider);
    }

    void a_labelled_combo_box_gets_a_label_and_its_longest_item()
    {
        auto* combo = new QComboBox;
        // "JPEG" and "TIFF" both have four characters, so this list also holds a tie for the
        // longest item.
        combo->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("TIFF")});
        const std::unique_ptr<QWidget> group(cvn::ui::labeled_control(QStringLiteral("Format:"), combo, 300));
        const QList<QLabel*> labels = group->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Format:"));
        // The width passed in holds at first; the narrower one fitted to the items follows once
        // the event loop runs.
        QCOMPARE(combo->width(), 300);
        // The first of equal length counts.
        QTRY_COMPARE(combo->width(), combo->fontMetrics().horizontalAdvance(QStringLiteral("JPEG")) + 42);
        QCOMPARE(cvn::ui::content_width(combo), combo->width());
    }

    void content_width_of_a_plain_spin_box_and_an_empty_combo()
    {
        QSpinBox spin;
        // The value stays at 0, so a width based on it would be too small: the maximum, 50000, has
        // to be measured, with prefix and suffix.
        spin.setMaximum(50000);
        spin.setPrefix(QStringLiteral("Width: "));
        spin.setSuffix(QStringLiteral(" px"));
        QCOMPARE(cvn::ui::content_width(&spin),
                 spin.fontMetrics().horizontalAdvance(QStringLiteral("Width: 50000 px")) + 42);
        QComboBox empty;
        // Without items there is no text to measure, and the fixed 42 px remain.
        QCOMPARE(cvn::ui::content_width(&empty), 42);
    }

    // The sizer polls; a field a Studio drops first must stop it, not crash it.
    void the_sizer_outlives_its_field()
    {
        auto* spin = new cvn::ui::StudioSpinBox;
        const std::unique_ptr<QWidget> group(cvn::ui::labeled_control(QStringLiteral("Width:"), spin, 0));
        // The sizer is a child of the group and not of the field, so it is still there after the
        // field is deleted.
        auto* sizer = group->findChild<cvn::ui::ContentSizer*>();
        QVERIFY(sizer);
        delete spin;
        // Called by hand first, to meet the deleted field directly; the wait below then gives the
        // sizer's own polling time to meet it too.
        sizer->fit();
        QTest::qWait(450);
        QCOMPARE(group->width(), group->maximumWidth());
    }
};

CVN_TEST_MAIN(TestStudioControls)
#include "tst_studio_controls.moc"
