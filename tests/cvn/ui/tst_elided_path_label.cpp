// A path label shows a long path by its start and end and never widens its pane.
#include "support/fixtures/test_main.h"

#include "cvn/ui/elided_path_label.h"

#include <QHBoxLayout>

using cvn::ui::ElidedPathLabel;

namespace {

const QString LONG_PATH = QStringLiteral(
    "💻 Local: /home/ann/Projects/Corvane/reports/2026/quarterly-summaries/regional/north-east/final");

}  // namespace

class TestElidedPathLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_long_path_keeps_its_start_and_end()
    {
        ElidedPathLabel label;
        // The width is set before the text, so setText already has 260 pixels to fit the path
        // into, although the label is never shown.
        label.resize(260, 30);
        label.setText(LONG_PATH);
        const QString shown = label.text();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("💻 Local: /")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("final")), qPrintable(shown));
        QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= 260 - 8);
        QCOMPARE(label.full_text(), LONG_PATH);
        QCOMPARE(label.toolTip(), LONG_PATH);
    }

    void a_resize_elides_again()
    {
        ElidedPathLabel label;
        label.resize(200, 30);
        // Qt holds back the resize event of a hidden widget until it is shown, so the label must
        // be visible for the resizes below to take effect at once.
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.setText(LONG_PATH);
        const QString narrow = label.text();
        label.resize(2000, 30);
        // The missing middle can only come back from the kept full path; eliding the shortened
        // text again would fail here.
        QCOMPARE(label.text(), LONG_PATH);
        label.resize(200, 30);
        QCOMPARE(label.text(), narrow);
    }

    void the_path_is_shown_as_text()
    {
        ElidedPathLabel label;
        QCOMPARE(label.textFormat(), Qt::PlainText);
        label.setText(QStringLiteral("<b>folder</b>"));
        // Qt shows a tool tip that looks like markup as rich text, so the tags must be escaped
        // there; the plain text format covers only the label itself.
        QVERIFY2(label.toolTip().contains(QStringLiteral("&lt;b&gt;")), qPrintable(label.toolTip()));
    }

    void a_long_path_does_not_widen_its_row()
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* label = new ElidedPathLabel(&row);
        layout->addWidget(label, 1);
        const int before = row.sizeHint().width();
        label->setText(LONG_PATH + LONG_PATH);
        QCOMPARE(label->sizeHint().width(), 0);
        QCOMPARE(row.sizeHint().width(), before);
        // Only the margins are left, so the label's minimum width must be zero as well as its
        // preferred width.
        QCOMPARE(row.minimumSizeHint().width(), layout->contentsMargins().left() + layout->contentsMargins().right());
    }
};

CVN_TEST_MAIN(TestElidedPathLabel)
#include "tst_elided_path_label.moc"
