/*
 * Finds the first .env file among the given folders, checks its size and encoding, parses it and
 * sets the variables that the environment lacks. merge_dotenv drives these steps and turns
 * failures into problem sentences. parse_dotenv evens out the text, then DotenvParser moves one
 * position and one line counter through it. When a line fails, parse() goes back to that line's
 * start and skips a single physical line, so a quote that never closes does not swallow the rest
 * of the file.
 */
#include "cvn/cloud/dotenv.h"

#include "cvn/platform/executable_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <optional>

namespace cvn::cloud {
namespace {

bool is_blank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Walks the text once; each call to `binding()` reads one logical line, which
// a quoted value may stretch over several physical ones.
class DotenvParser {
public:
    explicit DotenvParser(const QString& text)
        : text_(text)
    {
    }

    DotenvContent parse()
    {
        DotenvContent content;
        while (!at_end()) {
            // Kept so that a failed binding can be undone: an unclosed quote moves both the
            // position and the line counter to the end of the text.
            const qsizetype line_start = pos_;
            const int first_line = line_;
            skip_blanks();
            if (at_end())
                break;
            if (peek() == u'\n' || peek() == u'#') {
                skip_rest_of_line();
                continue;
            }
            bool malformed = false;
            // No entry and malformed still false means a key without "="; binding() has already
            // consumed that line.
            if (auto entry = binding(malformed)) {
                content.entries.append(*std::move(entry));
            } else if (malformed) {
                content.bad_lines.append(first_line);
                if (unclosed_quote_)
                    content.unclosed_quotes.append(first_line);
                // Left set, it would make a later bad line count as an unclosed quote too.
                unclosed_quote_ = false;
                pos_ = line_start;
                line_ = first_line;
                skip_rest_of_line();
            }
        }
        return content;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    QChar peek() const { return text_.at(pos_); }
    bool at_line_end() const { return at_end() || peek() == u'\n'; }

    // Steps over one character and counts a newline. Code that moves pos_ directly may do so only
    // where it cannot pass a newline, or the reported line numbers fall behind.
    void advance()
    {
        if (peek() == u'\n')
            ++line_;
        ++pos_;
    }

    void skip_blanks()
    {
        while (!at_end() && is_blank(peek()))
            ++pos_;
    }

    void skip_rest_of_line()
    {
        while (!at_end() && peek() != u'\n')
            ++pos_;
        if (!at_end())
            advance();
    }

    // One "KEY=VALUE" line, the position on its start after blanks. Nothing
    // with `malformed` false for a key that has no "=" at all.
    std::optional<DotenvEntry> binding(bool& malformed)
    {
        skip_export();
        const std::optional<QString> key = read_key();
        if (!key) {
            malformed = true;
            return std::nullopt;
        }
        skip_blanks();
        if (at_line_end() || peek() == u'#') {
            skip_rest_of_line();
            return std::nullopt;
        }
        if (peek() != u'=') {
            malformed = true;
            return std::nullopt;
        }
        ++pos_;
        skip_blanks();
        std::optional<QString> value;
        if (!at_end() && (peek() == u'\'' || peek() == u'"'))
            value = read_quoted(peek());
        else
            value = read_unquoted();
        // Other text after a closing quote fails the line: A="x" y is bad, while A="x" # y gives
        // x. An unquoted value cannot fail here, as it already ran to the line's end.
        if (!value || !finish_line()) {
            malformed = true;
            return std::nullopt;
        }
        return DotenvEntry{*key, *value};
    }

    void skip_export()
    {
        static const QString word = QStringLiteral("export");
        const qsizetype after = pos_ + word.size();
        // The word is a prefix only with a blank after it: "export A=1" gives the key A, while
        // "export=1" and "exported=1" keep the whole word as the key.
        if (QStringView(text_).mid(pos_).startsWith(word) && after < text_.size()
            && is_blank(text_.at(after))) {
            pos_ = after;
            skip_blanks();
        }
    }

    std::optional<QString> read_key()
    {
        if (!at_end() && peek() == u'\'') {
            const qsizetype close = text_.indexOf(u'\'', pos_ + 1);
            const qsizetype newline = text_.indexOf(u'\n', pos_ + 1);
            // A quoted key must close on its own line and hold at least one character.
            if (close < 0 || close == pos_ + 1 || (newline >= 0 && newline < close))
                return std::nullopt;
            QString key = text_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return key;
        }
        const qsizetype start = pos_;
        // White space ends the key, so "A B=1" reads A, then finds B where "=" should be and fails
        // in binding().
        while (!at_end() && !peek().isSpace() && peek() != u'=' && peek() != u'#')
            ++pos_;
        if (pos_ == start)
            return std::nullopt;
        return text_.mid(start, pos_ - start);
    }

    std::optional<QString> read_quoted(QChar quote)
    {
        advance();
        QString value;
        while (!at_end()) {
            const QChar c = peek();
            if (c == quote) {
                ++pos_;
                return value;
            }
            if (c == u'\\' && pos_ + 1 < text_.size()) {
                const QChar next = text_.at(pos_ + 1);
                if (const std::optional<QChar> decoded = escape(quote, next)) {
                    value.append(*decoded);
                    pos_ += 2;
                    continue;
                }
            }
            // Reached by plain characters and by a backslash that starts no known escape. That
            // backslash is kept, so \q in the file stays two characters. advance() is needed
            // because the value may hold newlines.
            value.append(c);
            advance();
        }
        // Tells parse() why the line failed, since the empty result alone looks like any other bad
        // line.
        unclosed_quote_ = true;
        return std::nullopt;
    }

    static std::optional<QChar> escape(QChar quote, QChar c)
    {
        if (c == u'\\' || c == u'\'')
            return c;
        if (quote == u'\'')
            return std::nullopt;
        switch (c.unicode()) {
        case u'"': return c;
        case u'a': return QChar(u'\a');
        case u'b': return QChar(u'\b');
        case u'f': return QChar(u'\f');
        case u'n': return QChar(u'\n');
        case u'r': return QChar(u'\r');
        case u't': return QChar(u'\t');
        case u'v': return QChar(u'\v');
        default: return std::nullopt;
        }
    }

    std::optional<QString> read_unquoted()
    {
        const qsizetype start = pos_;
        while (!at_line_end())
            ++pos_;
        QString value = text_.mid(start, pos_ - start);
        for (qsizetype i = 1; i < value.size(); ++i) {
            // A "#" inside a word belongs to the value: A=a#b # note gives "a#b", the blank before
            // the comment going with the trim.
            if (value.at(i) == u'#' && value.at(i - 1).isSpace()) {
                value.truncate(i);
                break;
            }
        }
        return value.trimmed();
    }

    // After a value: blanks, an optional comment, then the line's end.
    bool finish_line()
    {
        skip_blanks();
        if (!at_line_end() && peek() != u'#')
            return false;
        skip_rest_of_line();
        return true;
    }

    QString text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    bool unclosed_quote_ = false;  // why the current line failed
};

}  // namespace

DotenvContent parse_dotenv(const QString& text)
{
    QString normalized = text;
    // Left in, the byte order mark would become part of the first key.
    if (normalized.startsWith(QChar(0xFEFF)))
        normalized.remove(0, 1);
    // The parser knows only "\n" as a line end, so a quoted value over several lines also holds
    // plain "\n".
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return DotenvParser(normalized).parse();
}

QStringList dotenv_folders()
{
    QStringList folders{QDir::currentPath()};
    const QString beside_program = platform::executable_folder();
    // Started from its own folder, the program would otherwise list that folder twice. Both paths
    // are cleaned so that spelling differences do not matter.
    if (!beside_program.isEmpty() && QDir::cleanPath(beside_program) != QDir::cleanPath(folders.first()))
        folders.append(beside_program);
    return folders;
}

DotenvMerge merge_dotenv(const QStringList& folders)
{
    DotenvMerge merge;
    // The search ends at the first file that exists. If that one then proves unreadable, too large
    // or badly encoded, the later folders are not tried.
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(QString::fromLatin1(DOTENV_FILE_NAME));
        if (QFileInfo(candidate).isFile()) {
            merge.file = candidate;
            break;
        }
    }
    if (merge.file.isEmpty())
        return merge;

    QFile file(merge.file);
    if (!file.open(QIODevice::ReadOnly)) {
        merge.problems.append(QStringLiteral("Cannot read %1: %2").arg(merge.file, file.errorString()));
        return merge;
    }
    // One byte past the limit tells an oversized file apart without reading it all.
    const QByteArray bytes = file.read(MAX_DOTENV_BYTES + 1);
    if (bytes.size() > MAX_DOTENV_BYTES) {
        merge.problems.append(
            QStringLiteral("%1 is larger than %2 KiB and was not read.").arg(merge.file).arg(MAX_DOTENV_BYTES / 1024));
        return merge;
    }
    // Decoding would put U+FFFD in place of bad bytes, and the environment
    // would end a value at a NUL: either way a key read wrong, unnoticed.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.contains('\0')) {
        merge.problems.append(QStringLiteral("%1 is not UTF-8 text and was not read.").arg(merge.file));
        return merge;
    }
    const DotenvContent content = parse_dotenv(text);
    for (const int line : content.bad_lines) {
        const QString problem = content.unclosed_quotes.contains(line)
            ? QStringLiteral("Line %1 of %2 opens a quote that is never closed and was skipped.")
            : QStringLiteral("Line %1 of %2 is not a KEY=VALUE line and was skipped.");
        // The path goes in last: a "%1" inside it would be replaced by any arg() that came after.
        merge.problems.append(problem.arg(line).arg(merge.file));
    }
    // As with any assignment list, a later line of the same key wins; only
    // variables set before the merge are kept.
    QStringList order;
    QHash<QString, QString> values;
    for (const DotenvEntry& entry : content.entries) {
        // The order comes from a key's first line and the value from its last: A=1, B=2, A=3 sets
        // A to 3, then B to 2.
        if (!values.contains(entry.key))
            order.append(entry.key);
        values.insert(entry.key, entry.value);
    }
    for (const QString& key : order) {
        const QByteArray name = key.toUtf8();
        // Repeated keys had to be settled before this point: setting A=1 straight away would make
        // a later A=3 look like a variable set before the merge.
        if (!qEnvironmentVariableIsSet(name.constData()))
            qputenv(name.constData(), values.value(key).toUtf8());
    }
    return merge;
}

}  // namespace cvn::cloud
