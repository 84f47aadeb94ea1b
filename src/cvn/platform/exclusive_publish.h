// Publishing a new file so that it appears complete or not at all, and never
// in place of an existing one.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace cvn::platform {

// How the staged file beside the target is named.
enum class StagedName {
    sibling,    // "<target>.<32 hex>.part"
    redaction,  // ".cvn-redaction-<32 hex>.tmp" in the target's folder
};

// The hard-link call; tests hand in one that fails.
using LinkCall = int (*)(const char* existing, const char* created);

// Writes `content` to a staged file opened with O_CREAT|O_EXCL (the mode less
// the umask), flushes it to disk, hard-links it to `target` (EEXIST when
// anything is there) and unlinks the staged name in every case. On failure
// nothing is left behind and an existing `target` is untouched. Returns 0 or
// the errno.
[[nodiscard]] int publish_exclusive(const QString& target, const QByteArray& content, mode_t mode = 0666,
                                    StagedName staged_name = StagedName::sibling, LinkCall link_call = ::link);

// Writes `content` to a private sibling "<target>.<32 hex>.part" (0600,
// O_CREAT|O_EXCL), gives it the mode less the umask, flushes it to disk and
// renames it to `target` without replacing (EEXIST when anything is there),
// so `target` appears complete or not at all, also after a kill. On failure
// the sibling is removed. Needs no hard links. Returns 0 or the errno.
[[nodiscard]] int write_new_file(const QString& target, const QByteArray& content, mode_t mode = 0666);

// Whether `name` is a staged name of the redaction kind.
bool is_redaction_staged_name(const QString& name);

}  // namespace cvn::platform
