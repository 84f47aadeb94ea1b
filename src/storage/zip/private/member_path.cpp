/*
 * Splits a member's name into cleaned components and judges whether they stay below the extraction
 * folder.
 */
#include "storage/zip/private/member_path.h"

#include <climits>

namespace cvn::zip {

QByteArray MemberPath::key() const
{
    return components.join('/');
}

MemberPath member_path(const QByteArray& name)
{
    // Starts out unsafe, so each early return below is a refusal.
    MemberPath path;
    QByteArray separated = name;
    separated.replace('\\', '/');
    if (separated.isEmpty() || separated.startsWith('/'))
        return path;
    path.folder = separated.endsWith('/');
    for (const QByteArray& component : separated.split('/')) {
        // Drops steps that lead nowhere: "a\.\b//c/" becomes a, b, c with `folder` set.
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..")
            return path;
        path.components.push_back(component);
    }
    if (path.components.isEmpty())
        return path;
    path.verdict = MemberPath::Verdict::inside;
    for (const QByteArray& component : path.components) {
        if (component.size() > NAME_MAX)
            path.verdict = MemberPath::Verdict::too_long;
    }
    return path;
}

}  // namespace cvn::zip
