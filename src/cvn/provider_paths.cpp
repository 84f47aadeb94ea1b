/*
 * Cleans, splits and checks "/"-separated paths, so that a provider path can be placed under a
 * local root without leaving it. The provider functions build on trimmed_provider_path, which
 * unifies the separators first. The local ones first reduce paths to plain steps with
 * resolved_local_path and then compare them as text, without asking the file system.
 * local_path_under joins both halves: it resolves root and path, then accepts the result only if
 * local_path_within agrees.
 */
#include "cvn/provider_paths.h"

#include "cvn/errors.h"

namespace cvn {

QString trimmed_provider_path(const QString& path)
{
    QString text = path;
    text.replace(u'\\', u'/');
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'/')
        ++begin;
    // The bound on begin stops a path of slashes alone, such as "///", at an empty result.
    while (end > begin && text.at(end - 1) == u'/')
        --end;
    return text.mid(begin, end - begin);
}

QString join_provider_path(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        const QString clean = trimmed_provider_path(part);
        if (!clean.isEmpty())
            kept.push_back(clean);
    }
    return kept.join(u'/');
}

std::optional<QStringList> safe_path_steps(const QString& path)
{
    const QString clean = trimmed_provider_path(path);
    if (clean.isEmpty())
        return std::nullopt;
    const QStringList steps = clean.split(u'/');
    for (const QString& step : steps) {
        // A NUL would end the name on disk early: the file would land under another name.
        if (step.isEmpty() || step == u"." || step == u".." || step.contains(QChar(0)))
            return std::nullopt;
    }
    return steps;
}

bool is_verbatim_key(const QString& key)
{
    // Only one closing "/" is forgiven: "a/" passes as "a", but "a//" leaves "a/", which trimming
    // changes.
    const QString path = key.endsWith(u'/') ? key.chopped(1) : key;
    return !path.contains(u'\\') && trimmed_provider_path(path) == path && safe_path_steps(path);
}

std::optional<QStringList> cloud_path_steps(const QString& path)
{
    QStringList steps;
    for (const QString& step : QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..")
            return std::nullopt;
        if (step != u".")
            steps.append(step);
    }
    return steps;
}

QString resolved_local_path(const QString& absolute)
{
    QStringList steps;
    for (const QString& step : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..") {
            if (!steps.isEmpty())
                steps.removeLast();
        } else if (step != u".") {
            steps.push_back(step);
        }
    }
    return u'/' + steps.join(u'/');
}

bool local_path_within(const QString& path, const QString& folder)
{
    // "/" already ends in the separator that the general test below looks for after the folder.
    if (folder == u"/")
        return path.startsWith(u'/');
    // A path that starts with folder but differs from it is longer, so at() stays in range.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

QString local_path_below(const QString& path, const QString& folder)
{
    if (path == folder)
        return {};
    return path.mid(folder.endsWith(u'/') ? folder.size() : folder.size() + 1);
}

std::optional<QString> local_path_under(const QString& root, const QString& path)
{
    const QString text = QString(path).replace(u'\\', u'/');
    // "C:/x" and "D:x" name another drive on the system this layout comes from.
    if (text.size() >= 2 && text.at(1) == u':')
        return std::nullopt;
    const QString top = resolved_local_path(root);
    // Resolving comes before the comparison: under "/a", "../b" becomes "/b" and is refused, while
    // "x/../y" becomes "/a/y".
    const QString full = resolved_local_path(text.startsWith(u'/') ? text : top + u'/' + text);
    if (!local_path_within(full, top))
        return std::nullopt;
    return full;
}

QString require_local_path_under(const QString& root, const QString& path)
{
    if (std::optional<QString> full = local_path_under(root, path))
        return *std::move(full);
    throw ValueError(QStringLiteral("Path escapes local root"));
}

}  // namespace cvn
