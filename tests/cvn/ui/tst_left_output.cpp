// A Studio asking for its output folder: the window's chosen chooser answers,
// and without a window or after a failure the user is told why.
#include "support/fakes/fake_prompts.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/left_output.h"

#include <stdexcept>

using cvn::test::FakePrompts;
using cvn::ui::OutputChooser;
using cvn::ui::StudioOutputLocation;

namespace {

// A window whose choosers answer as a test tells them.
class FakeOutputHost final : public cvn::ui::StudioOutputHost {
public:
    // Left empty, it stands for a chooser that gives no folder and raises no error.
    std::optional<StudioOutputLocation> answer;
    // Any text here makes both choosers throw it instead of answering.
    QString failure;
    QStringList calls;

    std::optional<StudioOutputLocation> document_output_location_from_left_pane() override
    {
        return respond(QStringLiteral("document"));
    }
    // The flag becomes part of the recorded name, so a test that expects "studio" also proves that
    // left_output passed false.
    std::optional<StudioOutputLocation> studio_output_location_from_left_pane(bool allow_named_cloud) override
    {
        return respond(allow_named_cloud ? QStringLiteral("studio, named") : QStringLiteral("studio"));
    }

private:
    std::optional<StudioOutputLocation> respond(const QString& chooser)
    {
        // The call is recorded before the throw, so a failing chooser still counts as asked.
        calls.append(chooser);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        return answer;
    }
};

// The fields describe one folder in step: the location's root "/" followed by the relative
// "home/user" gives the local path "/home/user".
StudioOutputLocation local_folder()
{
    StudioOutputLocation location;
    location.provider = QStringLiteral("local");
    location.location = cvn::Location(QStringLiteral("local"), QStringLiteral("Local Drive"), QStringLiteral("local"),
                                      QStringLiteral("/"));
    location.relative = QStringLiteral("home/user");
    location.local_path = QStringLiteral("/home/user");
    location.display = QStringLiteral("/home/user");
    return location;
}

}  // namespace

class TestLeftOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void without_a_window_the_user_is_told_to_open_the_tool_from_the_program()
    {
        FakePrompts prompts;
        // With no window there is no chooser to ask, so the result is empty and the single prompt
        // is the only sign the user gets.
        QVERIFY(!cvn::ui::left_output(nullptr, prompts));
        QCOMPARE(prompts.records().size(), 1);
        QCOMPARE(prompts.records().first().title, QStringLiteral("Output Folder"));
        QCOMPARE(prompts.records().first().text,
                 QStringLiteral("Open this tool from Corvane and display the destination in the left pane."));
    }

    void the_chosen_chooser_answers_unchanged_data()
    {
        QTest::addColumn<OutputChooser>("chooser");
        QTest::addColumn<QString>("called");
        QTest::newRow("document, by default") << OutputChooser::document << "document";
        QTest::newRow("studio") << OutputChooser::studio << "studio";
    }
    void the_chosen_chooser_answers_unchanged()
    {
        QFETCH(OutputChooser, chooser);
        QFETCH(QString, called);
        FakePrompts prompts;
        FakeOutputHost window;
        window.answer = local_folder();
        const std::optional<StudioOutputLocation> chosen = cvn::ui::left_output(&window, prompts, chooser);
        // Comparing the whole list proves that one chooser was asked, once, and that the other was
        // left alone.
        QCOMPARE(window.calls, QStringList{called});
        // This check has to come before the lines that read through the optional; on failure it
        // ends the test.
        QVERIFY(chosen);
        QCOMPARE(chosen->location, window.answer->location);
        QCOMPARE(chosen->local_path, window.answer->local_path);
        QCOMPARE(chosen->display, QStringLiteral("/home/user"));
        QVERIFY(prompts.records().isEmpty());
    }

    void a_refusing_chooser_speaks_for_itself()
    {
        FakePrompts prompts;
        FakeOutputHost window;
        // The host's answer is unset and nothing is thrown, so left_output must pass on the empty
        // result without a prompt of its own. Only an exception or a null window leads to a
        // message.
        QVERIFY(!cvn::ui::left_output(&window, prompts));
        QVERIFY(prompts.records().isEmpty());
    }

    void a_failing_chooser_is_reported_with_its_detail()
    {
        FakePrompts prompts;
        FakeOutputHost window;
        // The text travels as the exception's message and must return as the last line of the
        // prompt, after the fixed sentence and a line break.
        window.failure = QStringLiteral("X");
        QVERIFY(!cvn::ui::left_output(&window, prompts));
        QCOMPARE(prompts.records().size(), 1);
        // The failure is caught inside left_output and shown as information; an exception that
        // escaped would never reach these checks.
        QCOMPARE(prompts.records().first().kind, cvn::test::PromptRecord::Kind::Information);
        QCOMPARE(prompts.records().first().title, QStringLiteral("Output Folder"));
        QCOMPARE(prompts.records().first().text,
                 QStringLiteral("The left folder is unavailable. Open another folder and try again.\nX"));
    }
};

CVN_TEST_MAIN(TestLeftOutput)
#include "tst_left_output.moc"
