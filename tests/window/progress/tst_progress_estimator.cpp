// The time-left estimate on a fake clock: formats, rounding and the rate rules.
#include "window/progress/progress_estimator.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/progress_steps.h"
#include "support/fixtures/test_main.h"

using namespace cvn;
using namespace cvn::test;

// Replays timed progress steps into a ProgressEstimator and compares the text it then gives. The
// estimator reads the time through the function FakeClock hands it, so a test sets the clock
// before the report that is to carry that time. Qt Test runs each function ending in _data first
// and then its partner once per row, and every test makes a clock and an estimator of its own, so
// no samples carry over between rows.
class TestProgressEstimator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_whole_seconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0s";
        QTest::newRow("59 seconds") << qint64(59) << "59s";
        QTest::newRow("one minute") << qint64(60) << "1m 00s";
        QTest::newRow("one minute one second") << qint64(61) << "1m 01s";
        QTest::newRow("just under an hour") << qint64(3599) << "59m 59s";
        QTest::newRow("one hour") << qint64(3600) << "1h 0m";
        // From an hour on the seconds are dropped, not rounded, and the minutes are not padded:
        // 3725 = 3600 + 2 * 60 + 5 gives "1h 2m".
        QTest::newRow("1 h 2 min 5 s") << qint64(3725) << "1h 2m";
        // Hours do not roll over into days: 90061 = 25 * 3600 + 61.
        QTest::newRow("over a day") << qint64(90061) << "25h 1m";
    }

    void formats_whole_seconds()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(format_time_left(seconds), text);
    }

    void estimates_from_byte_reports_data()
    {
        QTest::addColumn<ProgressSteps>("steps");
        QTest::addColumn<QString>("text");

        // Two samples 2 s apart give 10 bytes/s; the total sets what is left.
        const auto ten_per_second = [](qint64 total) {
            return ProgressSteps{begin_at(0), bytes_at(1, 10, total), bytes_at(3, 30, total)};
        };
        // 35 - 30 = 5 bytes left at 10 bytes/s is 0.5 s. Rounding halves up would show 1 s here
        // and 3 s for the 2.5 s row, so these two rows pin the rounding to even.
        QTest::newRow("0.5 s left rounds to even 0") << ten_per_second(35) << "≈ 0s left";
        QTest::newRow("1.5 s left rounds to even 2") << ten_per_second(45) << "≈ 2s left";
        QTest::newRow("2.5 s left rounds to even 2") << ten_per_second(55) << "≈ 2s left";
        QTest::newRow("3.5 s left rounds to even 4") << ten_per_second(65) << "≈ 4s left";

        QTest::newRow("one sample before 3 s: no rate yet")
            << ProgressSteps{begin_at(0), bytes_at(2.5, 35, 100)} << "Estimating…";
        // The samples lie 1.5 s apart, too close for a rate, and at 2.5 s the average since the
        // start is not used yet either.
        QTest::newRow("samples under 2 s apart before 3 s")
            << ProgressSteps{begin_at(0), bytes_at(1, 10, 100), bytes_at(2.5, 30, 100)} << "Estimating…";
        // 35 bytes in 3.5 s: 6.5 s left, halves to even.
        QTest::newRow("one sample after 3 s: average since the start")
            << ProgressSteps{begin_at(0), bytes_at(3.5, 35, 100)} << "≈ 6s left";
        QTest::newRow("nothing done yet") << ProgressSteps{begin_at(0), bytes_at(10, 0, 100)} << "Estimating…";
        // The tick comes exactly 15 s after the last progress at 3 s, which is still inside the
        // limit: 70 bytes left at 10 bytes/s.
        QTest::newRow("15 s without progress still estimates")
            << ProgressSteps{begin_at(0), bytes_at(1, 10, 100), bytes_at(3, 30, 100), tick_at(18)}
            << "≈ 7s left";
        // The count falls from 30 to 20, so the last progress stays at 3 s and 15.5 s have passed
        // without any.
        QTest::newRow("a lower count is no progress")
            << ProgressSteps{begin_at(0), bytes_at(1, 10, 100), bytes_at(3, 30, 100), bytes_at(18.5, 20, 100)}
            << "Waiting…";

        // Samples at 1 and 11 s are more than 45 s old at 61 s: the rate is
        // (520 - 300) / 40 = 5.5 bytes/s, 480 left → 87 s; with them it would be
        // (520 - 100) / 60 = 7 bytes/s → 69 s.
        ProgressSteps slowing{begin_at(0)};
        const qint64 counts[] = {100, 200, 300, 400, 500, 510, 520};
        for (int i = 0; i < 7; ++i)
            slowing.append(bytes_at(1 + 10 * i, counts[i], 1000));
        QTest::newRow("samples older than 45 s no longer count") << slowing << "≈ 1m 27s left";

        // A new total forgets the samples: 60 bytes in 4 s since the start gives
        // 15 bytes/s, 140 left → 9 s; the old samples would give 50 / 3 → 8 s.
        QTest::newRow("a new total forgets the samples")
            << ProgressSteps{begin_at(0), bytes_at(1, 10, 100), bytes_at(3, 50, 100), bytes_at(4, 60, 200)}
            << "≈ 9s left";
    }

    void estimates_from_byte_reports()
    {
        QFETCH(ProgressSteps, steps);
        QFETCH(QString, text);
        FakeClock clock;
        ProgressEstimator estimator(clock.function());
        // The clock moves before the step is reported. A tick step matches neither branch, so it
        // only lets time pass.
        for (const ProgressStep& step : steps) {
            clock.set(step.at);
            if (step.kind == ProgressStep::begin)
                estimator.begin();
            else if (step.kind == ProgressStep::bytes)
                QVERIFY(estimator.report_bytes(step.value, step.total));
        }
        const std::optional<TimeLeftText> left = estimator.time_left();
        // Leaves the test when there is no estimate, so the next line never reads an empty
        // optional.
        QVERIFY(left);
        QCOMPARE(left->text, text);
    }

    void explains_only_the_byte_estimates()
    {
        FakeClock clock;
        ProgressEstimator estimator(clock.function());
        // time_left() is empty until begin(), and the checks below dereference it unguarded.
        estimator.begin();
        QVERIFY(!estimator.time_left()->tooltip);
        QVERIFY(estimator.report_bytes(0, 100));
        QCOMPARE(estimator.time_left()->text, "Estimating…");
        QVERIFY(!estimator.time_left()->tooltip);
        clock.set(1);
        estimator.report_bytes(10, 100);
        clock.set(3);
        estimator.report_bytes(30, 100);
        QCOMPARE(estimator.time_left()->tooltip,
                 "Approximate time based on recent transfer speed; finalizing may take longer.");
    }

    void percentages_estimate_from_the_pace_since_the_start_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::newRow("under 3 s") << 2.9 << 50 << "Estimating…";
        QTest::newRow("under 5 %") << 60.0 << 4 << "Estimating…";
        // The time used so far is scaled by what is left over what is done: 10 s * 95 / 5 = 190 s.
        QTest::newRow("5 % at 10 s") << 10.0 << 5 << "≈ 3m 10s left";
        QTest::newRow("half way at 3 s") << 3.0 << 50 << "≈ 3s left";
        // Completion is decided ahead of the 3 s minimum, as the report comes at 1 s.
        QTest::newRow("complete") << 1.0 << 100 << "Complete";
        // A report of 0 is told apart from a low one: 4 % at 60 s still says "Estimating…".
        QTest::newRow("no positive report yet") << 30.0 << 0 << "Time unknown";
    }

    void percentages_estimate_from_the_pace_since_the_start()
    {
        QFETCH(double, at);
        QFETCH(int, percent);
        QFETCH(QString, text);
        FakeClock clock;
        ProgressEstimator estimator(clock.function());
        estimator.begin();
        // Set after begin(), so that `at` is the time elapsed since the start.
        clock.set(at);
        estimator.report_percent(percent);
        QCOMPARE(estimator.time_left()->text, text);
        QVERIFY(!estimator.time_left()->tooltip);
    }

    void nothing_is_estimated_at_rest()
    {
        FakeClock clock;
        ProgressEstimator estimator(clock.function());
        QVERIFY(!estimator.time_left());
        estimator.begin();
        estimator.report_percent(40);
        // Takes the estimator back to its state before begin(), even with a percentage already
        // reported.
        estimator.clear();
        QVERIFY(!estimator.time_left());
        QVERIFY(!estimator.report_bytes(5, 0));
        QVERIFY(!estimator.byte_mode());
    }
};

CVN_TEST_MAIN(TestProgressEstimator)
#include "tst_progress_estimator.moc"
