// The Studio guidance widgets: the glass bar's states, however its value is
// set, its fill and text, and the instruction box's colours and plain text.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/studio_instruction_box.h"

#include <QLabel>
#include <QVBoxLayout>

using cvn::ui::GlassProgressBar;

namespace {

// Emits the percentages a worker would report.
class PercentSource : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // Carries an int, as QProgressBar::setValue() takes, so the two connect without anything in
    // between.
    void percent(int value);
};

// The colour of a frame's background just inside its 2 px border.
QColor inside(const QImage& image)
{
    // Far enough left to miss the text, and at half height to miss the corners.
    return image.pixelColor(4, image.height() / 2);
}

}  // namespace

class TestStudioGuidance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is one way for a value to reach the bar. QProgressBar::setValue() is not virtual,
    // so a call through the base class or a connection to the base's slot would pass by a member
    // of the same name in GlassProgressBar. The bar has to leave its busy state in these cases
    // too.
    void begin_busy_then_any_value_makes_the_bar_determinate_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("member") << "member";
        QTest::newRow("through the base class") << "base";
        QTest::newRow("through a signal") << "signal";
        // Zero is the one value that already lies in the busy range of 0 to 0, yet it must count
        // as reported progress and end the busy state.
        QTest::newRow("zero through the base class") << "base zero";
    }
    void begin_busy_then_any_value_makes_the_bar_determinate()
    {
        QFETCH(QString, way);
        GlassProgressBar bar;
        QCOMPARE(bar.isVisible(), false);
        bar.begin();
        // A second begin() on a bar already begun is allowed, and its argument decides: the range
        // becomes 0 to 0, which is how a QProgressBar shows that it is busy.
        bar.begin(true);
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), 0);
        QVERIFY(bar.isVisible());
        const double start = bar.phase();
        // The phase moves while the event loop runs, so the test waits for a change instead of
        // comparing at once.
        QTRY_VERIFY(bar.phase() != start);

        const int value = way == QLatin1String("base zero") ? 0 : 40;
        PercentSource source;
        QObject::connect(&source, &PercentSource::percent, &bar, &QProgressBar::setValue);
        if (way == QLatin1String("member"))
            bar.setValue(value);
        else if (way == QLatin1String("signal"))
            Q_EMIT source.percent(value);
        else
            static_cast<QProgressBar&>(bar).setValue(value);

        QVERIFY(!bar.busy());
        QCOMPARE(bar.maximum(), 100);
        QCOMPARE(bar.value(), value);
        const double stopped = bar.phase();
        // Long enough for a running animation to move on; an unchanged phase shows that it has
        // stopped and is not merely hidden by the percentage.
        QTest::qWait(120);
        QCOMPARE(bar.phase(), stopped);
    }

    // A layout normally closes the gap of a hidden widget, which would make the panel jump when an
    // operation ends. The label under the bar shows whether that happens.
    void finish_hides_the_bar_and_keeps_its_place()
    {
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        auto* bar = new GlassProgressBar;
        auto* below = new QLabel(QStringLiteral("below"));
        column->addWidget(bar);
        column->addWidget(below);
        column->addStretch();
        // The bar is in the layout by now, and so a child of the panel: begin() shows it as part
        // of the panel, not as a window of its own.
        bar->begin(true);
        panel.resize(300, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QPoint place = below->pos();
        bar->setValue(70);
        bar->finish();
        QCOMPARE(bar->isVisible(), false);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->maximum(), 100);
        // Hiding a widget just marks the layout for later work. activate() does that work now, so
        // the label's position is compared after the change and not before it.
        column->activate();
        QCOMPARE(below->pos(), place);
        QCOMPARE(bar->height(), 26);
    }

    void the_fallback_runs_from_red_through_amber_to_green_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("0") << 0 << QColor("#dc2626");
        QTest::newRow("25") << 25 << QColor("#e96219");
        // Halfway from red (220, 38, 38) to amber (245, 158, 11): 232.5, 98 and 24.5, which round
        // to 233, 98 and 25, or #e96219.
        QTest::newRow("50") << 50 << QColor("#f59e0b");
        QTest::newRow("100") << 100 << QColor("#16a34a");
        // Values outside 0 to 100 take the colour of the nearer end instead of running on past it.
        QTest::newRow("below the range") << -5 << QColor("#dc2626");
        QTest::newRow("above the range") << 140 << QColor("#16a34a");
    }
    void the_fallback_runs_from_red_through_amber_to_green()
    {
        QFETCH(int, value);
        QFETCH(QColor, colour);
        QCOMPARE(cvn::ui::glass_fallback_colour(value), colour);
    }

    // The rows sit on the edges of the rules: at 0 the fill keeps a width of 16, equal to its
    // height, instead of vanishing, and the text turns from dark to white between 42 and 43 %.
    void the_look_at_each_share_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QRectF>("fill");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("text_colour");
        QTest::addColumn<QColor>("fill_colour");
        // A 202 x 26 bar: a 200 x 24 track, a 192 x 16 fill area.
        QTest::newRow("0 % is a round dot") << 100 << 0 << QString() << QRectF(5, 5, 16, 16) << "0%"
                                            << QColor("#334155") << QColor("#dc2626");
        QTest::newRow("42 % dark text") << 100 << 42 << QString() << QRectF(5, 5, 192 * 0.42, 16) << "42%"
                                        << QColor("#334155") << cvn::ui::glass_fallback_colour(42);
        QTest::newRow("43 % white text") << 100 << 43 << QString() << QRectF(5, 5, 192 * 0.43, 16) << "43%"
                                         << QColor(Qt::white) << cvn::ui::glass_fallback_colour(43);
        // An accent replaces the red to green run: without it a full bar would be #16a34a.
        QTest::newRow("full, accented") << 100 << 100 << "#9333ea" << QRectF(5, 5, 192, 16) << "100%"
                                        << QColor(Qt::white) << QColor("#9333ea");
        // A busy bar has a piece 22 % of the 192 px wide, 42.24, which travels over the other
        // 149.76. At phase 0.5 half of that is behind it, so it starts at 5 + 74.88 = 79.88.
        QTest::newRow("busy at half phase") << 0 << -1 << QString() << QRectF(5 + (192 - 192 * 0.22) / 2, 5, 192 * 0.22, 16)
                                            << QString::fromUtf8("Working\u2026") << QColor("#334155") << QColor("#2563eb");
    }
    void the_look_at_each_share()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, accent);
        QFETCH(QRectF, fill);
        QFETCH(QString, text);
        QFETCH(QColor, text_colour);
        QFETCH(QColor, fill_colour);
        // The look is worked out from plain numbers, so sizes and colours can be checked exactly
        // without drawing. The phase of 0.5 is passed for the percentage rows as well, whose fill
        // must start at x 5 regardless.
        const cvn::ui::GlassBarLook look = cvn::ui::glass_bar_look(QRectF(0, 0, 202, 26), 0, maximum, value, 0.5, accent);
        QCOMPARE(look.outer, QRectF(1, 1, 200, 24));
        QCOMPARE(look.fill, fill);
        QCOMPARE(look.text, text);
        QCOMPARE(look.text_colour, text_colour);
        QCOMPARE(look.fill_colour, fill_colour);
    }

    void the_bar_draws_its_look()
    {
        GlassProgressBar bar;
        bar.resize(202, 26);
        bar.begin();
        bar.setValue(100);
        // Set after the value, and as a bare property: the next drawing has to pick it up without
        // a call to the bar.
        bar.setProperty("studioAccent", QStringLiteral("#0d9488"));
        const QImage image = bar.grab().toImage();
        // 45 % down the fill is the accent itself; the text is in the middle.
        const QColor middle = image.pixelColor(20, 5 + 7);
        // The fill is shaded, so the drawn colour has to be near the accent and not equal to it.
        QVERIFY2(cvn::test::colour_distance(middle, QColor("#0d9488")) <= 30, qPrintable(middle.name()));
        // An invalid QVariant removes the property, which brings the fallback colours back: at 0
        // that is red.
        bar.setProperty("studioAccent", QVariant());
        bar.setValue(0);
        const QImage empty = bar.grab().toImage();
        // The dot at 0 % spans x and y from 5 to 21, so (13, 12) is about its centre, away from
        // the text in the middle of the bar.
        QVERIFY2(cvn::test::colour_distance(empty.pixelColor(13, 12), QColor("#dc2626")) <= 60,
                 qPrintable(empty.pixelColor(13, 12).name()));
        // Far to the right of the dot and still inside the track: it must not be red, or the fill
        // would reach further than the value.
        const QColor track = empty.pixelColor(150, 6);
        QVERIFY2(cvn::test::colour_distance(track, QColor("#dc2626")) > 150, qPrintable(track.name()));
    }

    void the_instruction_box_takes_the_window_theme_data()
    {
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("border");
        QTest::newRow("dark window") << QVariant(true) << QColor("#dcecff") << QColor("#76a9dc");
        QTest::newRow("light window") << QVariant(false) << QColor("#fff0a6") << QColor("#d97706");
        // Setting an invalid QVariant leaves the window without the property, and the box then
        // looks as it does in a light window.
        QTest::newRow("no flagged ancestor") << QVariant() << QColor("#fff0a6") << QColor("#d97706");
    }
    void the_instruction_box_takes_the_window_theme()
    {
        QFETCH(QVariant, flag);
        QFETCH(QColor, background);
        QFETCH(QColor, border);
        QWidget window;
        // The flag is set on the window, two levels above the box, and not on the studio between
        // them, so the box must look further up than its direct parent.
        window.setProperty(cvn::ui::DARK_MODE_PROPERTY, flag);
        auto* studio = new QWidget(&window);
        auto* column = new QVBoxLayout(studio);
        auto* box = new cvn::ui::StudioInstructionBox;
        box->set_instruction(QStringLiteral("Choose the output folder."));
        column->addWidget(box);
        // The studio is not in a layout of the window, so nothing else would size it.
        studio->resize(300, 120);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = box->grab().toImage();
        QCOMPARE(inside(image), background);
        // The top row of pixels belongs to the border; its middle is taken to keep clear of the
        // corners.
        QCOMPARE(image.pixelColor(image.width() / 2, 0), border);
        QCOMPARE(box->title()->text(), QStringLiteral("Next step"));
    }

    void the_dark_switch_recolours_existing_boxes()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* first = new cvn::ui::StudioInstructionBox;
        auto* second = new cvn::ui::StudioInstructionBox;
        column->addWidget(first);
        column->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The boxes are already on screen with their light colours, so the switch has to reach
        // those below the window and recolour them, not just set the flag for later ones.
        cvn::ui::StudioInstructionBox::set_dark_mode_below(&window, true);
        QCOMPARE(inside(first->grab().toImage()), QColor("#dcecff"));
        QCOMPARE(inside(second->grab().toImage()), QColor("#dcecff"));
        cvn::ui::StudioInstructionBox::set_dark_mode_below(&window, false);
        QCOMPARE(inside(second->grab().toImage()), QColor("#fff0a6"));
    }

    void instructions_are_shown_as_typed()
    {
        cvn::ui::StudioInstructionBox box;
        box.set_instruction(QStringLiteral("<b>x</b>"));
        QCOMPARE(box.message()->text(), QStringLiteral("<b>x</b>"));
        // Left to detect the format itself, a QLabel would take this text for HTML and show a bold
        // "x" without the tags.
        QCOMPARE(box.message()->textFormat(), Qt::PlainText);
        QVERIFY(box.message()->wordWrap());
        QVERIFY(box.message()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        box.resize(300, 80);
        const int typed = box.message()->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>"));
        // A second sign that the tags are shown: read as rich text, the hint would need room for a
        // single letter, not for eight characters.
        QVERIFY(box.message()->sizeHint().width() >= typed);
    }
};

// The moc output is included below because classes with Q_OBJECT are defined in this .cpp; it
// serves PercentSource as well as the test class, and has to come after both.
CVN_TEST_MAIN(TestStudioGuidance)
#include "tst_studio_guidance.moc"
