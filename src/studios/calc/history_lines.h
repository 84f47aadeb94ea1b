// Tallyo's history lines: "<time> | <label> = <answer>", the time local
// wall-clock time to the second.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn::calc {

inline constexpr char ENTRY_SEPARATOR[] = " | ";
inline constexpr char ANSWER_SEPARATOR[] = " = ";

// The entry recorded at `local_time`.
QString history_entry(const QDateTime& local_time, const QString& label, const QString& answer);

// How a stored entry is shown: a time before the first " | " that reads as
// an ISO 8601 date-time is rewritten in local time (one without an offset
// counts as local); any other line is shown as stored.
QString shown_history_line(const QString& stored);

// The export file of `lines`: UTF-8 with a byte-order mark. "txt": each line
// and a line feed. "csv": the header "Timestamp,Calculation,Result" and one
// record per line (the time, then the rest split at its first " = "), fields
// quoted where they hold a comma, a quote or a line break, records ended by
// CR LF.
QByteArray history_file_content(const QStringList& lines, const QString& kind);

// The file name for an export into a folder: the trimmed name, ending in
// "." and the kind (appended unless already there, letter case ignored).
// Nothing for an empty name, "." or "..", or one holding a folder separator
// or a reserved character (< > : " / \ | ? *).
std::optional<QString> export_file_name(const QString& typed, const QString& kind);

}  // namespace cvn::calc
