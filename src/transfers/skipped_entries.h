// The entries of a folder copy that were left out while the rest was copied:
// one bad entry never stops the whole folder, and the job still ends failed,
// naming them.
#pragma once

#include "cvn/errors.h"
#include "transfers/transfer_item.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cvn {

// Why an entry was left out.
enum class SkipReason {
    broken_link,      // a link to nothing: no content to copy
    unsupported,      // a pipe, socket or device
    link_loop,        // a link back into a folder being uploaded
    name_not_text,    // its name's bytes are not text: no path built from it names it
    unsafe_name,      // an object key with an empty, "." or ".." step
    backslash_name,   // an object key with a "\", which paths read as a "/"
    name_too_long,    // an object key with a step longer than a local name may be (NAME_MAX bytes)
};

// Why an object key cannot be requested as it stands, if it cannot: the
// path rules would rebuild it into another key (is_verbatim_key), whose
// bytes would then be copied under this one's name.
std::optional<SkipReason> key_refusal(const QString& key);

// The failure a job with left-out entries ends on, after everything else.
class SkippedEntriesError : public OperationError {
    using OperationError::OperationError;
};

// Filled by the job's own thread only.
class SkippedEntries {
public:
    // Entries named in the end message; the rest are counted.
    static constexpr int NAMED_AT_MOST = 3;

    // `shown` is the entry's path as the user knows it: relative to the
    // folder the item was taken from, or the object's key.
    void add(const QString& shown, SkipReason reason);
    int count() const { return count_; }
    // `absolute` as `add` shows it: relative to the local folder `from`.
    static QString shown_below(const QString& from, const QString& absolute);

    // Throws SkippedEntriesError when anything was left out: "Skipped 2 items
    // that could not be copied: “a” (broken link), “b” (not a file or folder).
    // Everything else was copied." A move adds that the folders holding them
    // were kept.
    void throw_if_any(TransferOperation operation) const;

private:
    int count_ = 0;
    QStringList named_;
};

}  // namespace cvn
