// What "Fill PDF field" offers for choice fields and check boxes, where it
// starts and what an answer stores, on the option lists forms really hold.
#include "studios/pdf_edit/field_choices.h"

#include "support/fixtures/test_main.h"

using cvn::pdf::WidgetInfo;
using cvn::studios::FieldEntries;

namespace {

// Builds one option as forms store it in pairs, with the export value first and the display text
// second. Swapping the two would turn every expectation below around.
QVariant pair(const char* exported, const char* shown)
{
    return QStringList{QString::fromUtf8(exported), QString::fromUtf8(shown)};
}

// Fills in only the kind and the options. The field's value is not set here, because
// choice_entries() takes it as its own argument.
WidgetInfo choice(QVariantList options)
{
    WidgetInfo field;
    field.kind = QStringLiteral("/Ch");
    field.options = std::move(options);
    return field;
}

}  // namespace

// Each test runs once per row of the slot with the same name plus "_data". No panel or PDF is
// needed, as the functions take a plain WidgetInfo.
class TestFieldChoices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_choice_offers_display_texts_and_stores_export_values_data()
    {
        // "value" is what the field holds, "current" the entry the box starts on, "chosen" the
        // user's answer and "stored" what that answer writes.
        QTest::addColumn<QVariantList>("options");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        const QVariantList countries{pair("DE", "Germany"), pair("FR", "France")};
        QTest::newRow("pairs, on the export value's entry")
            << countries << "FR" << QStringList{"Germany", "France"} << "France" << "Germany" << "DE";
        // "France" is no export value here, so it is matched by display text, and choosing it
        // stores "FR".
        QTest::newRow("a value stored as its display text") << countries << "France" << QStringList{"Germany", "France"}
                                                            << "France" << "France" << "FR";
        // "ES" matches neither side of a pair, so it is the start entry without joining the items.
        // An answer that is not in the list is stored as typed.
        QTest::newRow("a value no option holds stays shown")
            << countries << "ES" << QStringList{"Germany", "France"} << "ES" << "Spain" << "Spain";
        QTest::newRow("plain options") << QVariantList{"red", "green"} << "green" << QStringList{"red", "green"}
                                       << "green" << "red" << "red";
        // The plain "Germany" comes first and would store itself, yet the answer is "DE": a pair
        // goes before a plain option, and the first pair before "D". Repeated texts stay in the
        // list.
        QTest::newRow("the first pair of a shared display text")
            << QVariantList{"Germany", pair("DE", "Germany"), pair("D", "Germany")} << ""
            << QStringList{"Germany", "Germany", "Germany"} << "" << "Germany" << "DE";
        // "B" is the first pair's display text and the second's export value. The export value
        // wins, so the box starts on "C".
        QTest::newRow("an export value that is another option's display text")
            << QVariantList{pair("A", "B"), pair("B", "C")} << "B" << QStringList{"B", "C"} << "C" << "C" << "B";
    }
    void a_choice_offers_display_texts_and_stores_export_values()
    {
        QFETCH(QVariantList, options);
        QFETCH(QString, value);
        QFETCH(QStringList, items);
        QFETCH(QString, current);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        const WidgetInfo field = choice(options);
        const FieldEntries entries = cvn::studios::choice_entries(field, value);
        QCOMPARE(entries.items, items);
        QCOMPARE(entries.current, current);
        QCOMPARE(cvn::studios::choice_value(field, chosen), stored);
    }

    void a_check_box_offers_its_states_then_off_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("current");
        QTest::newRow("on") << QStringList{"/Yes"} << "/Yes" << QStringList{"/Yes", "/Off"} << "/Yes";
        QTest::newRow("no value: off") << QStringList{"/Yes"} << "" << QStringList{"/Yes", "/Off"} << "/Off";
        // The order is kept as given, not sorted: "/b" stays before "/a".
        QTest::newRow("a radio's states as stored")
            << QStringList{"/b", "/a"} << "/a" << QStringList{"/b", "/a", "/Off"} << "/a";
        // "/Yes" is not among the states, so the start falls back to "/Off".
        QTest::newRow("no states: off alone") << QStringList{} << "/Yes" << QStringList{"/Off"} << "/Off";
        // "/Off" moves from the front to the end and the repeated "/Yes" is dropped, so each state
        // is offered once.
        QTest::newRow("off and a state twice") << QStringList{"/Off", "/Yes", "/Yes"} << "/Off"
                                               << QStringList{"/Yes", "/Off"} << "/Off";
    }
    void a_check_box_offers_its_states_then_off()
    {
        QFETCH(QStringList, states);
        QFETCH(QString, value);
        QFETCH(QStringList, items);
        QFETCH(QString, current);
        WidgetInfo field;
        field.kind = QStringLiteral("/Btn");
        field.states = states;
        const FieldEntries entries = cvn::studios::button_entries(field, value);
        QCOMPARE(entries.items, items);
        QCOMPARE(entries.current, current);
    }
};

CVN_TEST_MAIN(TestFieldChoices)
#include "tst_field_choices.moc"
