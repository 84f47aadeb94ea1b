// The status line's colours as drawn: each kind of message in its own, the
// amber of a running operation over any of them, and the kind back after it.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/process_status_label.h"

#include <QImage>

using cvn::ui::ProcessStatusLabel;
using cvn::ui::StatusKind;

namespace {

// The colour in the middle of the box's left padding, away from text and border.
QColor background_of(ProcessStatusLabel& label)
{
    label.resize(300, label.height());
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    label.render(&image);
    return image.pixelColor(5, label.height() / 2);
}

}  // namespace

Q_DECLARE_METATYPE(StatusKind)

class TestProcessStatusLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_kind_has_its_colours_data()
    {
        QTest::addColumn<StatusKind>("kind");
        QTest::addColumn<QColor>("background");
        QTest::newRow("success") << StatusKind::success << QColor("#19804e");
        QTest::newRow("warning") << StatusKind::warning << QColor("#f6d365");
        QTest::newRow("failure") << StatusKind::failure << QColor("#c42b1c");
    }

    void each_kind_has_its_colours()
    {
        QFETCH(StatusKind, kind);
        QFETCH(QColor, background);
        ProcessStatusLabel label;
        label.show_message(QStringLiteral("Cancelled"), kind);
        QCOMPARE(label.text(), QStringLiteral("Cancelled"));
        QCOMPARE(label.kind(), kind);
        QCOMPARE(background_of(label), background);

        label.set_processing(true);
        QCOMPARE(background_of(label), QColor("#ed982f"));
        label.set_processing(false);
        QCOMPARE(background_of(label), background);
    }

    void the_kinds_look_apart()
    {
        ProcessStatusLabel label;
        QList<QColor> seen{QColor("#ed982f")};
        for (const StatusKind kind : {StatusKind::success, StatusKind::warning, StatusKind::failure}) {
            label.show_message(QStringLiteral("x"), kind);
            const QColor colour = background_of(label);
            for (const QColor& other : std::as_const(seen))
                QVERIFY2(cvn::test::colour_distance(colour, other) > 100, qPrintable(colour.name()));
            seen.append(colour);
        }
    }
};

CVN_TEST_MAIN(TestProcessStatusLabel)
#include "tst_process_status_label.moc"
