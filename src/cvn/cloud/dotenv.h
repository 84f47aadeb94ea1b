// The ".env" file of the built-in account: KEY=VALUE lines merged into the
// process environment at start, never replacing a variable that is already set.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cvn::cloud {

inline constexpr char DOTENV_FILE_NAME[] = ".env";
// A larger file is refused unread: account settings take a few hundred bytes,
// and reading megabytes would hold up the start.
inline constexpr qint64 MAX_DOTENV_BYTES = 64 * 1024;

struct DotenvEntry {
    QString key;
    QString value;

    friend bool operator==(const DotenvEntry&, const DotenvEntry&) = default;
};

struct DotenvContent {
    QList<DotenvEntry> entries;  // in file order; a later line may repeat a key
    QList<int> bad_lines;        // 1-based numbers of the lines that were skipped
    QList<int> unclosed_quotes;  // of those, the lines whose quote never closes
};

// Reads the text of a .env file. Per line: optional "export ", a key, "=" and a
// value. A value in single quotes is taken literally (only \\ and \' are
// escapes), one in double quotes decodes \n, \t, \" and the other C escapes;
// both may span lines. An unquoted value ends at the line's end or at a "#"
// after white space, and is trimmed. Blank lines and "#" lines are ignored, a
// key without "=" is skipped quietly, and a line that cannot be read is
// skipped and numbered in `bad_lines`.
DotenvContent parse_dotenv(const QString& text);

// The folders a .env file is looked for in, in this order: the working folder,
// then the executable's folder. Never their parents: a folder above the
// working folder must not be able to plant account settings.
QStringList dotenv_folders();

struct DotenvMerge {
    QString file;          // the file merged; empty when none was found
    QStringList problems;  // one sentence per unreadable file or skipped line
};

// Merges the first ".env" found in `folders` into the environment: each entry
// is set unless its variable is already set (even to an empty text). A file
// over MAX_DOTENV_BYTES is refused whole. The problems name the file and line
// numbers, never a line's content, so no secret reaches them. A file that is
// not UTF-8 text (or holds a NUL) is refused whole too. Call before
// other threads start.
DotenvMerge merge_dotenv(const QStringList& folders);

}  // namespace cvn::cloud
