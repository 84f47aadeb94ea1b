// The mode row of square buttons: sizes from the widest shown line, tool
// tips, and one group of actions shown per mode.
#include "studios/pdf_edit/studio_mode_row.h"

#include "support/fixtures/test_main.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>

using cvn::studios::StudioModeRow;

namespace {

// Measures each line in the button's own font, adds 14 to the widest and never goes below 44: a
// widest line of 20 gives 34 and so 44, one of 60 gives 74. Lines must be passed as they appear on
// screen, with "&&" already reduced to "&", because horizontalAdvance() counts every character it
// is given.
int expected_width(const QPushButton& button, const QStringList& shown_lines)
{
    int widest = 0;
    for (const QString& line : shown_lines)
        widest = std::max(widest, QFontMetrics(button.font()).horizontalAdvance(line));
    return std::max(44, widest + 14);
}

// Each entry holds the label, the tool tip and the value expected in the studioMainTab property.
// The label doubles its ampersand because a button takes a single one as a shortcut marker; the
// tool tip is plain text and keeps one.
QList<StudioModeRow::Mode> two_modes()
{
    return {{"PDF\nPages", "PDF Pages", "pages"},
            {"Fill &&\nSign", "Fill & Sign: visual signatures and form fields.", "forms"}};
}

}  // namespace

class TestStudioModeRow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void square_button_size_and_tool_tip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown_lines");
        QTest::addColumn<QString>("tool_tip");
        QTest::newRow("narrow text keeps the least width") << "A" << QStringList{"A"} << "A";
        QTest::newRow("widest line decides") << "Extract\nselected-and-more" << QStringList{"Extract", "selected-and-more"}
                                             << "Extract selected-and-more";
        // Ten typed ampersands show as five, so both the measured line and the tool tip must hold
        // five.
        QTest::newRow("doubled ampersand counts once")
            << "Fill &&&&&&&&&&\nSign" << QStringList{"Fill &&&&&", "Sign"} << "Fill &&&&& Sign";
    }
    void square_button_size_and_tool_tip()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown_lines);
        QFETCH(QString, tool_tip);
        StudioModeRow row(two_modes());
        QPushButton* button = row.button(text);
        QCOMPARE(button->property("studioSquare").toBool(), true);
        QCOMPARE(button->size(), QSize(expected_width(*button, shown_lines), 90));
        // Equal minimum and maximum sizes fix the button, so a layout cannot stretch or squeeze
        // it.
        QCOMPARE(button->minimumSize(), button->maximumSize());
        QCOMPARE(button->toolTip(), tool_tip);
        // The line break and the doubled ampersands stay in the text; just the tool tip is
        // flattened.
        QCOMPARE(button->text(), text);
    }

    void selectors_are_larger_checkable_mode_buttons()
    {
        StudioModeRow row(two_modes());
        // No actions have been added yet, so the buttons found are the mode selectors alone, in
        // mode order.
        const QList<QPushButton*> selectors = row.findChildren<QPushButton*>();
        QCOMPARE(selectors.size(), 2);
        const QList<QStringList> lines{{"PDF", "Pages"}, {"Fill &", "Sign"}};
        const QStringList tabs{"pages", "forms"};
        for (int i = 0; i < 2; ++i) {
            QPushButton* selector = selectors[i];
            // Selectors take the same text width as action buttons plus 4, and stand 98 high
            // instead of 90; the narrowest possible one is 44 + 4 = 48 wide.
            QCOMPARE(selector->size(), QSize(expected_width(*selector, lines[i]) + 4, 98));
            QVERIFY(selector->isCheckable());
            QCOMPARE(selector->isChecked(), i == 0);
            QCOMPARE(selector->property("studioMode").toBool(), true);
            QCOMPARE(selector->property("studioMainTab").toString(), tabs[i]);
            QCOMPARE(selector->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(selector->toolTip(), two_modes()[i].tool_tip);
        }
    }

    void one_group_shows_for_the_current_mode()
    {
        StudioModeRow row(two_modes());
        int merged = 0;
        // Groups are matched to modes by the order of the calls: this first one belongs to mode 0,
        // the next to mode 1.
        const QList<QPushButton*> pages = row.add_actions({{"Merge PDFs", [&] { ++merged; }}, {"Clear", {}}});
        const QList<QPushButton*> forms = row.add_actions({{"Add Text", {}}, {"Erase area", {}}});
        QCOMPARE(pages.front()->text(), QString("Merge\nPDFs"));
        QCOMPARE(pages.front()->toolTip(), QString("Merge PDFs"));
        QCOMPARE(row.currentIndex(), 0);
        // The row is never shown, so isVisible() would be false for all buttons; isVisibleTo()
        // asks whether a button would appear if the row did.
        QVERIFY(pages.front()->isVisibleTo(&row));
        QVERIFY(!forms.front()->isVisibleTo(&row));
        pages.front()->click();
        QCOMPARE(merged, 1);

        QSignalSpy changed(&row, &StudioModeRow::currentChanged);
        // This search now finds the action buttons as well; indexes 0 and 1 are still the
        // selectors because they were created first.
        const QList<QPushButton*> selectors = row.findChildren<QPushButton*>();
        selectors[1]->click();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.front().front().toInt(), 1);
        QCOMPARE(row.currentIndex(), 1);
        QVERIFY(!selectors[0]->isChecked());
        QVERIFY(selectors[1]->isChecked());
        for (QPushButton* button : pages)
            QVERIFY(!button->isVisibleTo(&row));
        for (QPushButton* button : forms)
            QVERIFY(button->isVisibleTo(&row));

        // A click on the current selector keeps it checked.
        selectors[1]->click();
        QVERIFY(selectors[1]->isChecked());
        // A change made from code must move the check mark and swap the groups just as a click
        // does.
        row.setCurrentIndex(0);
        QVERIFY(selectors[0]->isChecked());
        QVERIFY(!selectors[1]->isChecked());
        QVERIFY(pages.back()->isVisibleTo(&row));
        QVERIFY(!forms.back()->isVisibleTo(&row));
    }
};

CVN_TEST_MAIN(TestStudioModeRow)
#include "tst_studio_mode_row.moc"
