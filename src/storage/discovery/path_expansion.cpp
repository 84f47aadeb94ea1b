/*
 * Rewrites a folder as written into a clean absolute path, or throws ValueError, and separately
 * resolves a path to the identity used for comparing folders. expand_path() works on text and the
 * given environment alone; only canonical_path() asks the file system.
 */
#include "storage/discovery/path_expansion.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "storage/discovery/environment.h"

#include <QDir>
#include <QFileInfo>

namespace cvn {
namespace {

// Kernel interfaces and device nodes: browsing them is never what was meant.
constexpr const char* DEVICE_FOLDERS[] = {"/proc", "/sys", "/dev"};

QString without_surrounding_quotes(QString text)
{
    while (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    return text;
}

// A name that is not set stays as written, so that its "%" is found later;
// a value is not expanded again.
QString with_variables_replaced(const QString& text, const Environment& environment)
{
    // With DATA set to "/data" and NONE not set, "%DATA%/x%NONE%" first yields "/data", then "/x"
    // and the untouched "%NONE%". A lone "%" ends the loop and is copied with the remaining text.
    QString expanded;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        const QString name = text.mid(open + 1, close - open - 1);
        const std::optional<QString> value = name.isEmpty() ? std::nullopt : environment.value(name);
        expanded += QStringView(text).mid(from, open - from);
        expanded += value ? *value : text.mid(open, close - open + 1);
        from = close + 1;
    }
    expanded += QStringView(text).mid(from);
    return expanded;
}

bool is_device_path(const QString& path)
{
    // The added slash limits the match to whole names: "/dev/sda" matches, "/devices" does not.
    for (const char* folder : DEVICE_FOLDERS) {
        const QLatin1String device(folder);
        if (path == device || path.startsWith(device + QLatin1Char('/')))
            return true;
    }
    return false;
}

}  // namespace

QString expand_path(const QString& raw, const Environment& environment)
{
    if (raw.trimmed().isEmpty() || raw.contains(QChar(u'\0')))
        throw ValueError(QStringLiteral("Invalid root"));
    // Blanks go before quotes, so blanks inside the quotes are kept.
    QString text = with_variables_replaced(without_surrounding_quotes(raw.trimmed()), environment);
    // This also rejects a "%" that came in with a variable's value.
    if (text.contains(QLatin1Char('%')))
        throw ValueError(QStringLiteral("Unresolved environment variable"));
    // Tested after the replacement, so a variable whose value starts with "~/" works too. "~name"
    // is not expanded and fails the absolute path test below.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/"))) {
        const std::optional<QString> profile = environment.value(QLatin1String(PROFILE_VARIABLE));
        if (!profile || profile->isEmpty())
            throw ValueError(QStringLiteral("Missing user profile"));
        text = *profile + text.mid(1);
    }
    if (!QDir::isAbsolutePath(text))
        throw ValueError(QStringLiteral("Root must be absolute"));
    // Cleaning comes before the device test, so that "/tmp/../proc" is recognised as "/proc".
    const QString cleaned = QDir::cleanPath(text);
    if (is_device_path(cleaned))
        throw ValueError(QStringLiteral("Device paths are not filesystem locations"));
    return cleaned;
}

QString canonical_path(const QString& path)
{
    // canonicalFilePath() is empty when the path does not exist, hence the fallback to the path as
    // given.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return case_normalized_path(resolved.isEmpty() ? path : resolved);
}

}  // namespace cvn
