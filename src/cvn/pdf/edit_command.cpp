/*
 * Forwards redo and undo to two stored callables; calling an empty one throws
 * std::bad_function_call, so both must be set.
 */
#include "cvn/pdf/edit_command.h"

namespace cvn::pdf {

EditCommand::EditCommand(const QString& label, std::function<void()> apply, std::function<void()> restore)
    : QUndoCommand(label), apply_(std::move(apply)), restore_(std::move(restore))
{
}

void EditCommand::redo()
{
    apply_();
}

void EditCommand::undo()
{
    restore_();
}

}  // namespace cvn::pdf
