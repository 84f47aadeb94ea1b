#include "window/drop/pane_drop_rules.h"

#include "cvn/provider_paths.h"

#include <QSet>

namespace cvn {
namespace {

QString joined_local(const QString& root, const QString& relative)
{
    const QString folder = resolved_local_path(root);
    return folder == u"/" ? folder + relative : folder + u'/' + relative;
}

QString parent_of(const QString& place)
{
    const qsizetype slash = place.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : place.left(slash);
}

// The folder `snapshot` names, in the same space as the sources' places.
QString place_of(const FolderSnapshot& snapshot)
{
    if (snapshot.location().is_local())
        return resolved_local_path(snapshot.location().root() + u'/' + snapshot.path());
    return join_provider_path({snapshot.path()});
}

bool within(const QString& place, const QString& folder, bool local)
{
    if (local)
        return local_path_within(place, folder);
    return place == folder || place.startsWith(folder + u'/');
}

}  // namespace

PaneDropCheck::PaneDropCheck(QList<DropSource> sources) : sources_(std::move(sources))
{
    for (const DropSource& source : sources_) {
        one_location_ = one_location_ && source.location().id() == sources_.first().location().id();
        // Payload paths hold only plain names, so joining them onto the
        // resolved root needs no further resolving.
        const QString place = source.location().is_local() ? joined_local(source.location().root(), source.path())
                                                           : source.path();
        places_.append(place);
        parents_.append(parent_of(place));
    }
    repeated_names_ = has_repeated_names();
}

bool PaneDropCheck::has_repeated_names() const
{
    QSet<QString> seen;
    seen.reserve(sources_.size());
    for (const DropSource& source : sources_) {
        if (seen.contains(source.name()))
            return true;
        seen.insert(source.name());
    }
    return false;
}

std::optional<QString> PaneDropCheck::refusal(const FolderSnapshot& destination, const DropTarget& target,
                                              bool onto_own_folder) const
{
    if (sources_.isEmpty())
        return QString::fromUtf8(DROP_NO_SOURCES);
    if (!one_location_)
        return QString::fromUtf8(DROP_ONE_DRIVE);
    if (onto_own_folder)
        return QString::fromUtf8(DROP_OWN_FOLDER);
    if (target.unwritable_connection)
        return QString::fromUtf8(DROP_CONNECTION_READ_ONLY);
    if (target.bucket_list)
        return QString::fromUtf8(DROP_BUCKET_LIST);
    if (repeated_names_)
        return QString::fromUtf8(DROP_SAME_NAMES);
    return overlap(destination);
}

// A source dropped where it already is, or a folder into itself or below. Local
// sources meet a local destination whatever its root; others only on their
// own backend and root.
std::optional<QString> PaneDropCheck::overlap(const FolderSnapshot& destination) const
{
    const Location& target = destination.location();
    const QString folder = place_of(destination);
    for (qsizetype index = 0; index < sources_.size(); ++index) {
        const Location& from = sources_.at(index).location();
        const bool local = from.is_local() && target.is_local();
        if (!local && (from.backend() != target.backend() || from.root() != target.root()))
            continue;
        // The target is `folder` joined with the name: it is the source
        // exactly when the source's own folder is `folder`.
        if (parents_.at(index) == folder)
            return QString::fromUtf8(DROP_SAME_ITEM);
        if (sources_.at(index).is_dir() && within(folder, places_.at(index), local))
            return QString::fromUtf8(DROP_INTO_ITSELF);
    }
    return std::nullopt;
}

}  // namespace cvn
