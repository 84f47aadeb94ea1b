/*
 * Records an action's reports under a mutex, so that the test and the action's thread can both
 * reach them. Both report calls check for a cancel before they record, and the readers return
 * copies.
 */
#include "support/fakes/scripted_progress.h"

namespace cvn::test {

void ScriptedProgress::report(const QString& text)
{
    check_cancelled();
    {
        const std::lock_guard lock(mutex_);
        texts_.append(text);
    }
    // Runs after the lock is released, so the hook can call `texts` or `reported` without a
    // deadlock.
    if (on_report)
        on_report(text);
}

void ScriptedProgress::bytes(const QString& item, qint64 done, qint64 total)
{
    check_cancelled();
    const std::lock_guard lock(mutex_);
    bytes_.push_back({item, done, total});
}

QStringList ScriptedProgress::texts() const
{
    const std::lock_guard lock(mutex_);
    return texts_;
}

std::vector<ScriptedProgress::Bytes> ScriptedProgress::byte_reports() const
{
    const std::lock_guard lock(mutex_);
    return bytes_;
}

bool ScriptedProgress::reported(const QString& part) const
{
    const std::lock_guard lock(mutex_);
    for (const QString& text : texts_) {
        if (text.contains(part))
            return true;
    }
    return false;
}

}  // namespace cvn::test
