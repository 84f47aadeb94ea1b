/*
 * Writes, shows and exports calculation history, where an entry is one line of text held together
 * by two separators. history_entry joins time, label and answer; shown_history_line and the CSV
 * export take such a line apart again at the first occurrence of a separator. Lines that do not
 * fit the pattern are kept rather than dropped.
 */
#include "studios/calc/history_lines.h"

namespace cvn::calc {
namespace {

const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString RESERVED = QStringLiteral("<>:\"/\\|?*");
const QByteArray BYTE_ORDER_MARK("\xEF\xBB\xBF");

std::optional<QDateTime> read_iso_time(QString text)
{
    // ISO 8601 also allows a blank between date and time, as our own entries have.
    if (text.size() > 10 && text[10] == u' ')
        text[10] = u'T';
    // Qt reads a text without an offset as local time, which suits the entries made by
    // history_entry.
    const QDateTime read = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!read.isValid())
        return std::nullopt;
    return read;
}

// Quotes a field only when needed and doubles the quotes inside it: a"b becomes "a""b".
QString csv_field(const QString& field)
{
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r'))
        return field;
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString csv_record(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& field : fields)
        quoted.append(csv_field(field));
    return quoted.join(u',') + QStringLiteral("\r\n");
}

// Time, label and answer. A line without " | " has no time and one without
// " = " no answer: only an edited preferences file holds such lines.
QStringList csv_fields(const QString& line)
{
    const qsizetype time_end = line.indexOf(QLatin1String(ENTRY_SEPARATOR));
    const QString time = time_end < 0 ? QString() : line.left(time_end);
    // For "2024-05-01 12:30:00 | 2 + 2 = 4" the rest is "2 + 2 = 4", split below into "2 + 2" and
    // "4".
    const QString rest = time_end < 0 ? line : line.mid(time_end + qsizetype(qstrlen(ENTRY_SEPARATOR)));
    const qsizetype label_end = rest.indexOf(QLatin1String(ANSWER_SEPARATOR));
    if (label_end < 0)
        return {time, rest, QString()};
    return {time, rest.left(label_end), rest.mid(label_end + qsizetype(qstrlen(ANSWER_SEPARATOR)))};
}

}  // namespace

QString history_entry(const QDateTime& local_time, const QString& label, const QString& answer)
{
    return local_time.toString(TIME_FORMAT) + QLatin1String(ENTRY_SEPARATOR) + label + QLatin1String(ANSWER_SEPARATOR)
           + answer;
}

QString shown_history_line(const QString& stored)
{
    const qsizetype time_end = stored.indexOf(QLatin1String(ENTRY_SEPARATOR));
    if (time_end < 0)
        return stored;
    const std::optional<QDateTime> time = read_iso_time(stored.left(time_end));
    if (!time)
        return stored;
    // mid keeps the separator and all behind it, so only the time changes: "2024-05-01T10:00:00Z |
    // …" reads "2024-05-01 18:00:00 | …" where local time is eight hours ahead of UTC.
    return time->toLocalTime().toString(TIME_FORMAT) + stored.mid(time_end);
}

QByteArray history_file_content(const QStringList& lines, const QString& kind)
{
    QString text;
    // A kind other than "csv" gets the plain text form.
    if (kind == u"csv") {
        text = csv_record({QStringLiteral("Timestamp"), QStringLiteral("Calculation"), QStringLiteral("Result")});
        for (const QString& line : lines)
            text += csv_record(csv_fields(line));
    } else {
        for (const QString& line : lines)
            text += line + u'\n';
    }
    return BYTE_ORDER_MARK + text.toUtf8();
}

std::optional<QString> export_file_name(const QString& typed, const QString& kind)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    for (const QChar character : name) {
        if (RESERVED.contains(character))
            return std::nullopt;
    }
    // For the kind "csv", "june" becomes "june.csv", while "June.CSV" stays as typed.
    const QString ending = u'.' + kind;
    return name.endsWith(ending, Qt::CaseInsensitive) ? name : name + ending;
}

}  // namespace cvn::calc
