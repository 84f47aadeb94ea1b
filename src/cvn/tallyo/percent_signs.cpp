/*
 * Rewrites postfix percent signs into divisions directly in the expression text, before any
 * parsing. resolve_percent_signs finds the signs from left to right, checks what follows each one,
 * and searches backwards for the operand, either a bracketed group or a number. It then edits the
 * text in place and resumes behind the inserted division, so positions found before an edit must
 * not be reused after it.
 */
#include "cvn/tallyo/percent_signs.h"

#include "cvn/tallyo/calculation_error.h"

namespace cvn::tallyo {
namespace {

constexpr char16_t MSG_MISPLACED_PERCENT[] = u"Place % after a number or closing bracket.";
constexpr char16_t MSG_UNMATCHED_BRACKET[] = u"Invalid expression. Check brackets.";
constexpr QStringView DIVIDE_BY_HUNDRED = u"/100)";

bool is_blank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text after a percent sign, past blanks, ends or goes on with an operator or ")".
bool followed_by_operator_or_end(const QString& text, qsizetype from)
{
    // Needing an operator, ")" or the end here refuses a remainder such as "7%3" as well as a
    // doubled "5%%".
    while (from < text.size() && is_blank(text[from]))
        ++from;
    return from == text.size() || QStringView(u"+-*/)").contains(text[from]);
}

qsizetype opening_bracket_of(const QString& text, qsizetype closing)
{
    int open = 0;
    // The scan starts on the closing bracket itself, so the count is 1 before an opening bracket
    // is met and returns to 0 at its partner.
    for (qsizetype at = closing; at >= 0; --at) {
        if (text[at] == u')')
            ++open;
        else if (text[at] == u'(' && --open == 0)
            return at;
    }
    return -1;
}

// The whole span is "digits[.digits]" or ".digits", then an optional exponent.
bool is_percent_operand(QStringView span)
{
    qsizetype at = 0;
    auto skip_digits = [&] {
        const qsizetype start = at;
        while (at < span.size() && is_ascii_digit(span[at]))
            ++at;
        return at > start;
    };
    if (skip_digits()) {
        if (at < span.size() && span[at] == u'.') {
            ++at;
            skip_digits();
        }
    } else if (at < span.size() && span[at] == u'.') {
        // A bare "." is no number, so a leading point needs a digit after it, while "5." passes.
        ++at;
        if (!skip_digits())
            return false;
    } else {
        return false;
    }
    if (at < span.size() && (span[at] == u'e' || span[at] == u'E')) {
        ++at;
        if (at < span.size() && (span[at] == u'+' || span[at] == u'-'))
            ++at;
        if (!skip_digits())
            return false;
    }
    return at == span.size();
}

// Start of the longest number that ends at `end`, or -1.
qsizetype number_start_before(const QString& text, qsizetype end)
{
    qsizetype run = end;
    // Gathers more than a number on purpose, since + and - may belong to an exponent. For "200+5%"
    // the run is "200+5"; the loop below drops characters from the left until "5" fits, while
    // "1e-3" fits at once.
    while (run > 0 && (is_ascii_digit(text[run - 1]) || QStringView(u".eE+-").contains(text[run - 1])))
        --run;
    for (qsizetype start = run; start < end; ++start) {
        if (is_percent_operand(QStringView(text).sliced(start, end - start)))
            return start;
    }
    return -1;
}

}  // namespace

QString resolve_percent_signs(QString text)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype sign = text.indexOf(u'%', from);
        if (sign < 0)
            return text;
        // The test for position 0 also keeps the text[sign - 1] below in range.
        if (sign == 0 || !followed_by_operator_or_end(text, sign + 1))
            fail(MSG_MISPLACED_PERCENT);
        qsizetype operand;
        if (text[sign - 1] == u')') {
            operand = opening_bracket_of(text, sign - 1);
            if (operand < 0)
                fail(MSG_UNMATCHED_BRACKET);
        } else {
            operand = number_start_before(text, sign);
            if (operand < 0)
                fail(MSG_MISPLACED_PERCENT);
        }
        // The sign is replaced before the bracket goes in, because the insertion moves everything
        // behind the operand by one.
        text.replace(sign, 1, DIVIDE_BY_HUNDRED.data(), DIVIDE_BY_HUNDRED.size());
        text.insert(operand, u'(');
        // The extra 1 is the inserted bracket. "5%+1%" becomes "(5/100)+1%" and the search resumes
        // at 7, on the plus.
        from = sign + 1 + DIVIDE_BY_HUNDRED.size();
    }
}

}  // namespace cvn::tallyo
