// The keys a pane table answers: each with exactly its modifiers, F5 and F2
// with any, and the keypad flag never in the way.
#include "support/fixtures/test_main.h"

#include "cvn/ui/pane_keys.h"

using cvn::ui::PaneCommand;
using cvn::ui::pane_key_command;

// Lets QVariant carry the type, which addColumn and QFETCH need. The macro has to stand at global
// scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(std::optional<PaneCommand>)

class TestPaneKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void key_commands_data()
    {
        // Test data is matched to its column by exact type, which is why the rows cast each key to
        // int and wrap each command in std::optional.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<std::optional<PaneCommand>>("command");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        const Qt::KeyboardModifiers alt(Qt::AltModifier);
        const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
        const Qt::KeyboardModifiers keypad(Qt::KeypadModifier);
        // The empty optional means that the table does not claim the key with those modifiers.
        const std::optional<PaneCommand> nothing;

        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << std::optional(PaneCommand::delete_items);
        // Keys from the numeric pad arrive with KeypadModifier set, so a strict comparison of
        // modifiers would miss this one. The Alt+keypad Up row checks the same for a command that
        // needs a modifier.
        QTest::newRow("keypad Delete") << int(Qt::Key_Delete) << keypad << std::optional(PaneCommand::delete_items);
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift << nothing;
        QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << ctrl << nothing;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << std::optional(PaneCommand::copy);
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << std::optional(PaneCommand::cut);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << std::optional(PaneCommand::paste);
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << std::optional(PaneCommand::select_all);
        // Ctrl is held, but the extra Shift makes it a different combination. F5 with the same two
        // modifiers still refreshes.
        QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << (ctrl | shift) << nothing;
        QTest::newRow("Ctrl+Alt+V") << int(Qt::Key_V) << (ctrl | alt) << nothing;
        QTest::newRow("plain C") << int(Qt::Key_C) << none << nothing;
        QTest::newRow("F5") << int(Qt::Key_F5) << none << std::optional(PaneCommand::refresh);
        QTest::newRow("Ctrl+Shift+F5") << int(Qt::Key_F5) << (ctrl | shift) << std::optional(PaneCommand::refresh);
        QTest::newRow("F2") << int(Qt::Key_F2) << none << std::optional(PaneCommand::rename);
        QTest::newRow("Alt+F2") << int(Qt::Key_F2) << alt << std::optional(PaneCommand::rename);
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << alt << std::optional(PaneCommand::navigate_up);
        QTest::newRow("Alt+keypad Up") << int(Qt::Key_Up) << (alt | keypad) << std::optional(PaneCommand::navigate_up);
        QTest::newRow("plain Up") << int(Qt::Key_Up) << none << nothing;
        QTest::newRow("Alt+Shift+Up") << int(Qt::Key_Up) << (alt | shift) << nothing;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << nothing;
    }

    void key_commands()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(std::optional<PaneCommand>, command);
        // Compares whole optionals, so an unexpected command fails the "nothing" rows just as a
        // missing one fails the others.
        QCOMPARE(pane_key_command(key, modifiers), command);
    }
};

CVN_TEST_MAIN(TestPaneKeys)
#include "tst_pane_keys.moc"
