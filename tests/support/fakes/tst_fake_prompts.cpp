// The scripted Prompts that window tests use: it records each box, answers in
// script order, and reports a box the script did not expect instead of blocking.
#include "support/fixtures/test_main.h"

#include "support/fakes/fake_prompts.h"

using cvn::test::FakePrompts;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::ui::Answer;

// Each test builds its own `FakePrompts`, so no script or record carries over to the next. A slot
// whose name ends in `_data` fills the rows for which Qt Test runs the slot of the same name.
class TestFakePrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void records_boxes_and_answers_in_script_order()
    {
        FakePrompts prompts;
        prompts.script(PromptReply::answer(Answer::Yes));
        prompts.script(PromptReply::text(QStringLiteral("Reports")));
        prompts.script(PromptReply::choice(1));

        // An information box takes no reply from the script: three replies serve four boxes here
        // without a problem, yet this box is still recorded.
        prompts.information(QStringLiteral("Remove location"), QStringLiteral("Select a user-added local or network folder."));
        QCOMPARE(prompts.question(QStringLiteral("Move to Trash"), QStringLiteral("Move the selected item(s) to Trash?"),
                                  Answer::No),
                 Answer::Yes);
        QCOMPARE(prompts.get_text(QStringLiteral("Create Folder"), QStringLiteral("Folder name:")),
                 std::optional<QString>(QStringLiteral("Reports")));
        // The reply is a zero-based index into the listed choices, so 1 means "Keep Both".
        QCOMPARE(prompts.choose({QStringLiteral("Duplicate Item(s) Detected"), QStringLiteral("a"), QStringLiteral("b"),
                                 {{QStringLiteral("Replace / Merge")}, {QStringLiteral("Keep Both")}}}),
                 std::optional<int>(1));

        QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join('\n')));
        const QList<PromptRecord>& records = prompts.records();
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[0].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[1].title, QStringLiteral("Move to Trash"));
        QCOMPARE(records[1].text, QStringLiteral("Move the selected item(s) to Trash?"));
        QCOMPARE(records[1].buttons, QStringList({"Yes", "No"}));
        QCOMPARE(records[1].default_button, QStringLiteral("No"));
        QCOMPARE(records[2].text, QStringLiteral("Folder name:"));
        // Two choices were passed in; the record shows that the box adds its own Cancel after
        // them.
        QCOMPARE(records[3].buttons, QStringList({"Replace / Merge", "Keep Both", "Cancel"}));
        QCOMPARE(records[3].informative_text, QStringLiteral("b"));
    }

    void cancel_closes_any_box()
    {
        FakePrompts prompts;
        for (int i = 0; i < 4; ++i)
            prompts.script(PromptReply::cancel());
        // One cancel is used up per box, and the result depends on the kind: a Yes/No question
        // gives No, a question with a Cancel button gives Cancel, and the text and file name boxes
        // give an empty result.
        QCOMPARE(prompts.question(QStringLiteral("q"), QString(), Answer::No), Answer::No);
        QCOMPARE(prompts.question_with_cancel(QStringLiteral("q"), QString(), Answer::No), Answer::Cancel);
        QVERIFY(!prompts.get_text(QStringLiteral("t"), QString()));
        QVERIFY(!prompts.get_save_file_name(QStringLiteral("s"), QStringLiteral("/tmp/a.zip"), QStringLiteral("*.zip")));
        QVERIFY(prompts.problems().isEmpty());
    }

    void unexpected_boxes_are_reported_and_treated_as_closed_data()
    {
        QTest::addColumn<bool>("scripted");
        QTest::newRow("nothing scripted") << false;
        QTest::newRow("reply of another kind") << true;
    }

    void unexpected_boxes_are_reported_and_treated_as_closed()
    {
        QFETCH(bool, scripted);
        FakePrompts prompts;
        if (scripted)
            prompts.script(PromptReply::text(QStringLiteral("x")));
        // Both rows must end alike, as a closed box with a single problem. In the second row the
        // text reply does not fit a question, and it must not be counted a second time as unused.
        QCOMPARE(prompts.question_with_cancel(QStringLiteral("Open cloud file for editing"), QString(), Answer::No),
                 Answer::Cancel);
        QCOMPARE(prompts.problems().size(), 1);
        // The problem carries the box's title, so a failing window test tells which box came up.
        QVERIFY(prompts.problems().first().contains(QStringLiteral("Open cloud file for editing")));
    }

    void a_cancel_answer_to_a_yes_no_question_is_a_problem()
    {
        FakePrompts prompts;
        // A Yes/No box has no Cancel button to press, so this answer is a problem, while
        // `PromptReply::cancel()` closes the same kind of box without one.
        prompts.script(PromptReply::answer(Answer::Cancel));
        QCOMPARE(prompts.question(QStringLiteral("Confirm Exit"), QString(), Answer::No), Answer::No);
        QCOMPARE(prompts.problems().size(), 1);
    }

    void a_fixed_list_takes_only_its_own_entries_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("fixed, an entry") << false << "France" << std::optional<QString>("France");
        QTest::newRow("fixed, typed: a problem") << false << "Spain" << std::optional<QString>();
        QTest::newRow("editable, typed") << true << "Spain" << std::optional<QString>("Spain");
    }
    void a_fixed_list_takes_only_its_own_entries()
    {
        QFETCH(bool, editable);
        QFETCH(QString, reply);
        QFETCH(std::optional<QString>, answer);
        FakePrompts prompts;
        prompts.script(PromptReply::item(reply));
        // The initial value "Spain" is not among the entries, which lets one call check both the
        // reply and what the box shows first.
        QCOMPARE(prompts.get_item({QStringLiteral("Fill PDF field"), QStringLiteral("country"),
                                   {QStringLiteral("Germany"), QStringLiteral("France")}, QStringLiteral("Spain"), editable}),
                 answer);
        // A problem is expected in just the row without an answer: "Spain" typed into the fixed
        // list.
        QCOMPARE(prompts.problems().isEmpty(), answer.has_value());
        // What the box shows first: a fixed list cannot show what it lacks.
        QCOMPARE(prompts.records().first().initial, editable ? QStringLiteral("Spain") : QStringLiteral("Germany"));
    }

    void meanwhile_runs_while_the_box_is_open_and_the_responder_after_the_script()
    {
        FakePrompts prompts;
        // Starts at a value the callback cannot produce, so the 1 checked below proves both that
        // it ran and that the box was already recorded by then.
        int seen_boxes = -1;
        prompts.script(PromptReply::date(QDate(2027, 1, 9)).meanwhile([&] { seen_boxes = int(prompts.records().size()); }));
        // Used once the script is empty: the date box takes the scripted date, then the text box
        // gets its initial "a" with "!" added.
        prompts.answer_with([](const PromptRecord& box) { return PromptReply::text(box.initial + QStringLiteral("!")); });
        QCOMPARE(prompts.get_date({QStringLiteral("Add Date"), {}, QDate(2026, 1, 1), QStringLiteral("dd/MM/yyyy"), {}}),
                 QDate(2027, 1, 9));
        QCOMPARE(seen_boxes, 1);
        QCOMPARE(prompts.get_text(QStringLiteral("t"), QString(), QStringLiteral("a")), std::optional<QString>("a!"));
        QVERIFY(prompts.problems().isEmpty());
    }

    void unused_replies_are_reported()
    {
        FakePrompts prompts;
        // One `paths` reply answers one box with both files, so only the reply with "/c" is left
        // over and gives the single problem.
        prompts.script(PromptReply::paths({QStringLiteral("/a"), QStringLiteral("/b")}));
        prompts.script(PromptReply::path(QStringLiteral("/c")));
        QCOMPARE(prompts.get_open_file_names(QStringLiteral("Upload files"), QStringLiteral("/"), QString()),
                 QStringList({"/a", "/b"}));
        QCOMPARE(prompts.problems().size(), 1);
    }
};

CVN_TEST_MAIN(TestFakePrompts)
#include "tst_fake_prompts.moc"
