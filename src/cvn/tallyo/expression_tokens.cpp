/*
 * Cuts the text of a formula into tokens, each a kind and a position, and closes the list with an
 * End token. run() skips blanks, notes where a token starts and lets next_kind() pick a reader
 * from the first characters; the reader moves the shared position `at_` past what it takes and
 * returns the kind. Text that forms no token ends the whole run through fail_syntax(), which the
 * parser uses too. Whether the tokens make sense in their order is left to the parser.
 */
#include "cvn/tallyo/expression_tokens.h"

#include "cvn/tallyo/calculation_error.h"

#include <QChar>

#include <array>

namespace cvn::tallyo {
namespace {

using Kind = ExpressionToken::Kind;

// Words of the formula language that start no construct this language knows.
constexpr std::array<QStringView, 27> RESERVED_WORDS = {
    u"as",     u"assert", u"async",  u"await",    u"break",   u"class", u"continue", u"def",
    u"del",    u"elif",   u"else",   u"except",   u"finally", u"for",   u"from",     u"global",
    u"if",     u"import", u"lambda", u"nonlocal", u"pass",    u"raise", u"return",   u"try",
    u"while",  u"with",   u"yield",
};

// Compared without regard to case. word() looks here only for names of at most two characters, so
// a longer prefix would also need that limit raised.
constexpr std::array<QStringView, 8> STRING_PREFIXES = {
    u"r", u"u", u"b", u"f", u"br", u"rb", u"fr", u"rf",
};

// ASCII only, so digits of other scripts never start a number. Like the three tests below, it can
// be handed to digit_part().
bool is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool is_hex_digit(char16_t c)
{
    return is_digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool is_octal_digit(char16_t c)
{
    return c >= u'0' && c <= u'7';
}

bool is_binary_digit(char16_t c)
{
    return c == u'0' || c == u'1';
}

bool is_ascii_letter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

class Tokenizer {
public:
    explicit Tokenizer(QStringView text) : text_(text) {}

    std::vector<ExpressionToken> run()
    {
        std::vector<ExpressionToken> tokens;
        // Only an estimate: "1+2" reserves 3 places and yields 4 tokens, End included.
        tokens.reserve(static_cast<size_t>(text_.size()) / 2 + 2);
        for (;;) {
            while (at_ < text_.size() && (peek() == u' ' || peek() == u'\t'))
                ++at_;
            // A line break is not a blank and fails as an unknown character, except inside a
            // comment or a string.
            if (at_ == text_.size() || peek() == u'#')
                break;
            const qsizetype start = at_;
            const Kind kind = next_kind();
            tokens.push_back({kind, static_cast<int32_t>(start), static_cast<int32_t>(at_)});
        }
        tokens.push_back({Kind::End, static_cast<int32_t>(at_), static_cast<int32_t>(at_)});
        return tokens;
    }

private:
    // Gives a null character past the end, so lookahead needs no length check. The text may hold a
    // null itself, so the end is recognized by `at_` and not by this value.
    char16_t peek(qsizetype ahead = 0) const
    {
        return at_ + ahead < text_.size() ? text_[at_ + ahead].unicode() : u'\0';
    }

    // The code point at `at` and its length in UTF-16 units.
    std::pair<char32_t, int> code_point(qsizetype at) const
    {
        const QChar c = text_[at];
        if (c.isHighSurrogate() && at + 1 < text_.size() && text_[at + 1].isLowSurrogate())
            return {QChar::surrogateToUcs4(c, text_[at + 1]), 2};
        return {c.unicode(), 1};
    }

    // Covers letters of any script and letter-like numerals. A lone surrogate is neither, so it
    // ends up refused as punctuation.
    static bool starts_identifier(char32_t code)
    {
        if (code < 0x80)
            return is_ascii_letter(static_cast<char16_t>(code)) || code == U'_';
        return QChar::isLetter(code) || QChar::category(code) == QChar::Number_Letter;
    }

    static bool continues_identifier(char32_t code)
    {
        if (starts_identifier(code) || (code < 0x80 && is_digit(static_cast<char16_t>(code))))
            return true;
        if (code < 0x80)
            return false;
        // Combining marks, digits of other scripts and connectors may stand inside a name but not
        // start one.
        switch (QChar::category(code)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Number_DecimalDigit:
        case QChar::Punctuation_Connector:
            return true;
        default:
            return false;
        }
    }

    bool at_identifier_character() const
    {
        return at_ < text_.size() && continues_identifier(code_point(at_).first);
    }

    // Needs at least one character left, as code_point() reads the text unchecked. Numbers come
    // first so that ".5" is a number, while a dot without a digit behind it becomes a Dot token.
    Kind next_kind()
    {
        const char16_t c = peek();
        if (is_digit(c) || (c == u'.' && is_digit(peek(1))))
            return number();
        if (c == u'\'' || c == u'"')
            return string();
        if (starts_identifier(code_point(at_).first))
            return word();
        return punctuation();
    }

    // Digits with single underscores between them; false when there is none.
    bool digit_part(bool (*is_allowed)(char16_t))
    {
        if (!is_allowed(peek()))
            return false;
        ++at_;
        for (;;) {
            if (is_allowed(peek())) {
                ++at_;
            } else if (peek() == u'_' && is_allowed(peek(1))) {
                // An underscore is taken only together with the digit after it. "1__0" and "1_"
                // therefore stop before the underscore, which number() then refuses as a name
                // character.
                at_ += 2;
            } else {
                return true;
            }
        }
    }

    Kind number()
    {
        if (peek() == u'0' && QStringView(u"xXoObB").contains(QChar(peek(1))))
            return non_decimal_number();
        const qsizetype start = at_;
        const bool has_whole = digit_part(is_digit);
        bool plain_integer = true;
        if (peek() == u'.') {
            ++at_;
            plain_integer = false;
            // digit_part() has to run first, as it also consumes the fraction: with the tests
            // swapped, "1.5" would skip it and leave the 5 unread. "1." passes because it has a
            // whole part.
            if (!digit_part(is_digit) && !has_whole)
                fail_syntax();
        }
        // The e is taken only with a digit behind it or behind its sign. In "2e" or "2e+" it stays
        // unread and fails below as a name character.
        if ((peek() == u'e' || peek() == u'E')
            && (is_digit(peek(1)) || ((peek(1) == u'+' || peek(1) == u'-') && is_digit(peek(2))))) {
            at_ += is_digit(peek(1)) ? 1 : 2;
            digit_part(is_digit);
            plain_integer = false;
        }
        Kind kind = Kind::Number;
        if (peek() == u'j' || peek() == u'J') {
            ++at_;
            kind = Kind::Imaginary;
        } else if (plain_integer && text_[start] == u'0') {
            // A whole number may start with 0 only when every digit is 0.
            for (qsizetype i = start; i < at_; ++i) {
                // "00" and "0_0" pass and "007" fails; "07.5" and "07j" do not get here.
                if (text_[i] != u'0' && text_[i] != u'_')
                    fail_syntax();
            }
        }
        // A number may not run straight into a name or another digit group, as in "2x".
        if (at_identifier_character())
            fail_syntax();
        return kind;
    }

    Kind non_decimal_number()
    {
        const char16_t base = QChar(peek(1)).toLower().unicode();
        at_ += 2;
        // One underscore may follow the prefix, as in "0x_1F".
        if (peek() == u'_')
            ++at_;
        bool (*is_allowed)(char16_t) = base == u'x' ? is_hex_digit : base == u'o' ? is_octal_digit : is_binary_digit;
        // In "0b12" the digits end after the 1, and the 2 left over is refused as a name
        // character.
        if (!digit_part(is_allowed) || at_identifier_character())
            fail_syntax();
        return Kind::NonDecimal;
    }

    // Starts on the opening quote. After a prefix, word() calls this with `at_` already on the
    // quote; the token still includes the prefix, because run() noted the start before it.
    Kind string()
    {
        const char16_t quote = peek();
        ++at_;
        while (at_ < text_.size() && peek() != quote) {
            // Skips the escaped character as well, so that an escaped quote does not end the
            // string.
            if (peek() == u'\\')
                ++at_;
            ++at_;
        }
        // A backslash as the last character moves `at_` one past the end, hence >= and not ==.
        if (at_ >= text_.size())
            fail_syntax();
        ++at_;
        return Kind::String;
    }

    Kind word()
    {
        const qsizetype start = at_;
        while (at_identifier_character())
            at_ += code_point(at_).second;
        const QStringView name = text_.sliced(start, at_ - start);
        // Only a quote directly behind the name makes it a prefix; "r 'a'" gives a name and a
        // string.
        if ((peek() == u'\'' || peek() == u'"') && name.size() <= 2) {
            for (QStringView prefix : STRING_PREFIXES) {
                if (name.compare(prefix, Qt::CaseInsensitive) == 0)
                    return string();
            }
        }
        // Keywords match in lower case only, so "AND" is an ordinary name.
        if (name == u"and")
            return Kind::And;
        if (name == u"or")
            return Kind::Or;
        if (name == u"not")
            return Kind::Not;
        if (name == u"in")
            return Kind::In;
        if (name == u"is")
            return Kind::Is;
        for (QStringView reserved : RESERVED_WORDS) {
            if (name == reserved)
                fail_syntax();
        }
        return Kind::Name;
    }

    // Tries the longer operator first: "**" is one Power token, and "***" a Power followed by a
    // Star. The comparison signs share one kind, as do both shifts, because the parser needs only
    // their binding power.
    Kind punctuation()
    {
        const char16_t c = peek();
        const char16_t n = peek(1);
        auto take = [&](int length, Kind kind) {
            at_ += length;
            return kind;
        };
        switch (c) {
        case u'+': return take(1, Kind::Plus);
        case u'-': return take(1, Kind::Minus);
        case u'*': return n == u'*' ? take(2, Kind::Power) : take(1, Kind::Star);
        case u'/': return n == u'/' ? take(2, Kind::TermOperator) : take(1, Kind::Slash);
        case u'@': return take(1, Kind::TermOperator);
        case u'&': return take(1, Kind::Ampersand);
        case u'^': return take(1, Kind::Caret);
        case u'|': return take(1, Kind::Pipe);
        case u'~': return take(1, Kind::Tilde);
        case u'<':
            if (n == u'<')
                return take(2, Kind::Shift);
            return n == u'=' ? take(2, Kind::Comparison) : take(1, Kind::Comparison);
        case u'>':
            if (n == u'>')
                return take(2, Kind::Shift);
            return n == u'=' ? take(2, Kind::Comparison) : take(1, Kind::Comparison);
        case u'=':
        case u'!':
            if (n == u'=')
                return take(2, Kind::Comparison);
            // A single = or ! is no operator and falls through to the syntax error.
            break;
        case u'(': return take(1, Kind::OpenParen);
        case u')': return take(1, Kind::CloseParen);
        case u'[': return take(1, Kind::OpenSquare);
        case u']': return take(1, Kind::CloseSquare);
        case u'{': return take(1, Kind::OpenCurly);
        case u'}': return take(1, Kind::CloseCurly);
        case u',': return take(1, Kind::Comma);
        case u':': return take(1, Kind::Colon);
        case u'.': return take(1, Kind::Dot);
        default: break;
        }
        fail_syntax();
    }

    QStringView text_;
    qsizetype at_ = 0;
};

}  // namespace

void fail_syntax()
{
    fail(u"Invalid expression. Use numbers, +, \u2212, \u00d7, \u00f7 and brackets.");
}

// The tokens hold positions in UTF-16 units and no text, so reading a literal back needs the same
// `text` again.
std::vector<ExpressionToken> tokenize_expression(QStringView text)
{
    return Tokenizer(text).run();
}

}  // namespace cvn::tallyo
