/*
 * Collects the entries a copy leaves out and turns them into one closing failure. Entries are
 * added while the job runs, the first few with name and reason and the others only as a count; the
 * job asks for the throw at its end.
 */
#include "transfers/skipped_entries.h"

#include "cvn/provider_paths.h"

namespace cvn {
namespace {

QString reason_text(SkipReason reason)
{
    switch (reason) {
    case SkipReason::broken_link:
        return QStringLiteral("broken link");
    case SkipReason::unsupported:
        return QStringLiteral("not a file or folder");
    case SkipReason::link_loop:
        return QStringLiteral("link into its own folder");
    case SkipReason::name_not_text:
        return QStringLiteral("name is not valid text");
    case SkipReason::unsafe_name:
        return QStringLiteral("name with an empty, “.” or “..” part");
    case SkipReason::backslash_name:
        return QStringLiteral("name with a “\\”");
    case SkipReason::name_too_long:
        return QStringLiteral("name too long for the local disk");
    }
    return {};
}

}  // namespace

// The backslash is tested first, so a key with both faults is reported for its backslash.
std::optional<SkipReason> key_refusal(const QString& key)
{
    if (key.contains(u'\\'))
        return SkipReason::backslash_name;
    if (!is_verbatim_key(key))
        return SkipReason::unsafe_name;
    return std::nullopt;
}

void SkippedEntries::add(const QString& shown, SkipReason reason)
{
    if (named_.size() < NAMED_AT_MOST)
        named_.push_back(QStringLiteral("“") + shown + QStringLiteral("” (") + reason_text(reason) + ')');
    ++count_;
}

// Below /d, /d/b/c gives b/c; the root already ends in its slash, so /b gives b. The path must lie
// below the folder, which is not tested here.
QString SkippedEntries::shown_below(const QString& from, const QString& absolute)
{
    return absolute.mid(from.endsWith('/') ? from.size() : from.size() + 1);
}

void SkippedEntries::throw_if_any(TransferOperation operation) const
{
    if (count_ == 0)
        return;
    QString text = QStringLiteral("Skipped ") + QString::number(count_)
        + (count_ == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
        + QStringLiteral(" that could not be copied: ") + named_.join(QStringLiteral(", "));
    // With 5 entries left out, three are named and “and 2 more” follows.
    if (count_ > named_.size())
        text += QStringLiteral(" and ") + QString::number(count_ - named_.size()) + QStringLiteral(" more");
    text += operation == TransferOperation::cut
        ? QStringLiteral(". Everything else was copied, and the folders holding them were kept.")
        : QStringLiteral(". Everything else was copied.");
    throw SkippedEntriesError(text);
}

}  // namespace cvn
