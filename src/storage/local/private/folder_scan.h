// The reading of one folder of a local search: its hits, and its subfolders
// in the order the walk descends into them. The walk and the threads that
// read folders ahead of it read each folder the same way.
#pragma once

#include "cvn/platform/time_text_formatter.h"
#include "storage/storage_provider.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace cvn {

class NameMatcher;

namespace platform {
class DirectoryReader;
}

// What every folder of one search is read with; shared, unchanged, by all
// the search's threads.
struct SearchRules {
    const NameMatcher& matcher;
    // Absolute folders the search does not enter.
    const QSet<QString>& not_entered;
    // The working folder, then the home folder: the subfolder on the way to
    // the first of them below a folder is descended first.
    const QStringList& priority_targets;
};

// A folder of the search: its absolute path and its path relative to the
// search's root ("" for the root).
struct SearchFolder {
    QString absolute;
    QString relative;
};

// The absolute path of `name` in `folder`.
QString child_path(const QString& folder, const QString& name);

// Reads the folders of one search on one thread (it keeps a time formatter).
class FolderScan {
public:
    // A reading asks whether to go on every ENTRIES_PER_CHECK entries, so a
    // search without hits still stops within moments inside a large folder.
    static constexpr int ENTRIES_PER_CHECK = 2048;

    using HitSink = std::function<bool(ProviderItem&& hit)>;
    using Check = std::function<bool()>;

    explicit FolderScan(const SearchRules& rules) : rules_(rules) {}

    // Reads the rest of `reader`'s entries as those of `folder`. Each hit
    // goes to `on_hit`; `go_on` is asked between entries as said above.
    // Either returning false ends the reading: false, and `subfolders` is
    // left incomplete. Otherwise true, with the folders to walk below in
    // the order to read them, named by their bytes. Entries whose details
    // cannot be read are skipped, and so is the rest of a folder whose
    // reading fails.
    bool read(platform::DirectoryReader& reader, const SearchFolder& folder, const HitSink& on_hit, const Check& go_on,
              std::vector<QByteArray>& subfolders);

    // The entries the last read() went through.
    int entries_read() const { return entries_read_; }

private:
    const SearchRules& rules_;
    platform::TimeTextFormatter times_;
    int entries_read_ = 0;
};

}  // namespace cvn
