/*
 * Cleans provider paths as plain text, without looking at any file system. Joining is lenient and
 * drops empty parts, while splitting refuses the whole path over one bad step.
 */
#include "storage/provider_path.h"

namespace cvn {
namespace {

QString without_outer_slashes(QString text)
{
    // Backslashes are turned first so that the trimming sees one kind of separator: "\a\b/" gives
    // "a/b".
    text.replace('\\', '/');
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == '/')
        ++begin;
    while (end > begin && text.at(end - 1) == '/')
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QString join_provider_path(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        const QString clean = without_outer_slashes(part);
        // A part such as "/" cleans to nothing; keeping it would put a doubled "/" in the result.
        if (!clean.isEmpty())
            kept.push_back(clean);
    }
    return kept.join('/');
}

std::optional<QStringList> safe_path_steps(const QString& path)
{
    const QString clean = without_outer_slashes(path);
    if (clean.isEmpty())
        return std::nullopt;
    const QStringList steps = clean.split('/');
    for (const QString& step : steps) {
        // "/a/b/" gives the steps a and b, but "a//b" holds an empty step and is refused.
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return std::nullopt;
    }
    return steps;
}

}  // namespace cvn
