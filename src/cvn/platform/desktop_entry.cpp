/*
 * Builds the text of an Exec value from an argument list and reads values back out of an entry
 * file. Two layers of escaping stay apart: exec_line quotes for the Exec syntax, escaped_value
 * escapes a value for the file, and desktop_entry_value undoes only the file's layer, so an Exec
 * value comes back with its quotes.
 */
#include "cvn/platform/desktop_entry.h"

#include <QList>

#include <algorithm>

namespace cvn::platform {
namespace {

// Characters that make an Exec argument need quotes.
bool is_reserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Characters that need a backslash inside the quotes.
bool escaped_in_quotes(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

QString quoted_argument(const QString& argument)
{
    // Without quotes an empty argument would vanish once the parts are joined with blanks.
    const bool needs_quotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), is_reserved);
    if (!needs_quotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (escaped_in_quotes(c))
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString unescaped(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has no partner and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        // Taking both characters at once keeps pairs aligned: two backslashes and an "n" give one
        // backslash and "n", not a newline.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': text += u' '; break;
        case 'n': text += u'\n'; break;
        case 't': text += u'\t'; break;
        case 'r': text += u'\r'; break;
        case '\\': text += u'\\'; break;
        default:
            // An escape the format does not define stays as written.
            text += c;
            text += next;
        }
    }
    return text;
}

}  // namespace

QString exec_line(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& argument : arguments)
        parts.append(quoted_argument(argument));
    return parts.join(u' ');
}

QString escaped_value(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': text += QStringLiteral("\\\\"); break;
        case '\n': text += QStringLiteral("\\n"); break;
        case '\t': text += QStringLiteral("\\t"); break;
        case '\r': text += QStringLiteral("\\r"); break;
        default: text += c;
        }
    }
    return text;
}

std::optional<QString> desktop_entry_value(const QByteArray& file, const QString& key)
{
    bool in_group = false;
    for (const QByteArray& raw_line : file.split('\n')) {
        const QString line = QString::fromUtf8(raw_line).trimmed();
        if (line.startsWith(u'[')) {
            in_group = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!in_group || line.startsWith(u'#'))
            continue;
        // The first "=" splits the line, so the value may hold more of them.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != key)
            continue;
        // Trimmed before the escapes are undone, so a blank written as "\s" at either end
        // survives. The first matching line wins.
        return unescaped(line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

}  // namespace cvn::platform
