/*
 * Judges a drop by Studio kind, file suffix and location alone, without opening a file.
 * accepts_sources turns away an empty list before it picks a rule, and the helpers depend on that:
 * std::all_of is true for an empty list, and first() needs an element.
 */
#include "window/studio_host/studio_drop_rules.h"

#include "cvn/file_suffix.h"
#include "window/studio_host/studio_kinds.h"
#include "window/studio_host/studio_suffixes.h"

#include <algorithm>

namespace cvn {
namespace {

bool is_zip_file(const DropSource& source)
{
    return !source.is_dir() && file_suffix(source.name()) == QLatin1String(".zip");
}

bool all_files_of(const QList<DropSource>& sources, const QStringList& suffixes)
{
    return std::all_of(sources.cbegin(), sources.cend(), [&suffixes](const DropSource& source) {
        return !source.is_dir() && suffixes.contains(file_suffix(source.name()));
    });
}

// One file or folder that is no ".zip" makes the list an ordinary one, taken from anywhere. Thus
// a.zip and b.zip from two locations are refused, while the same two with notes.txt are taken.
bool takes_into_zip_studio(const QList<DropSource>& sources)
{
    if (!std::all_of(sources.cbegin(), sources.cend(), is_zip_file))
        return true;
    const Location& first = sources.first().location();
    return std::all_of(sources.cbegin(), sources.cend(),
                       [&first](const DropSource& source) { return source.location() == first; });
}

}  // namespace

bool accepts_sources(const QString& kind, const QList<DropSource>& sources, bool busy)
{
    if (sources.isEmpty() || busy)
        return false;
    if (kind == ZIP_KIND)
        return takes_into_zip_studio(sources);
    if (kind == IMAGE_KIND)
        return all_files_of(sources, IMAGES);
    if (kind == CONVERT_KIND)
        return all_files_of(sources, DOCUMENTS);
    if (kind == EDIT_KIND)
        return all_files_of(sources, EDIT_SUFFIXES);
    return false;
}

}  // namespace cvn
