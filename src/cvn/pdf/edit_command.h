// An undoable edit of the session: two actions and nothing else.
#pragma once

#include <QUndoCommand>

#include <functional>

namespace cvn::pdf {

// Pushing it onto a QUndoStack runs `apply` at once; undo runs `restore`.
class EditCommand : public QUndoCommand {
public:
    EditCommand(const QString& label, std::function<void()> apply, std::function<void()> restore);
    void redo() override;
    void undo() override;

private:
    std::function<void()> apply_;
    std::function<void()> restore_;
};

}  // namespace cvn::pdf
