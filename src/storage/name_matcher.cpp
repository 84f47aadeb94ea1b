/*
 * Decides whether a file name fits a search query, ignoring case. The constructor folds the query
 * and, if it is a wildcard pattern, splits it into tokens once; matches() then folds each name the
 * same way. A plain query may occur anywhere in the name, while a pattern must cover the whole
 * name.
 */
#include "storage/name_matcher.h"

#include "cvn/case_folding.h"

#include <QList>

#include <string>

namespace cvn {
namespace {

// Patterns are compared by code point, so that "?" takes one whole character even where UTF-16
// needs two units for it.
std::u32string code_points(const QString& text)
{
    std::u32string result;
    result.reserve(size_t(text.size()));
    for (const char32_t c : text.toUcs4())
        result.push_back(c);
    return result;
}

}  // namespace

NameMatcher::NameMatcher(const QString& query, Patterns patterns)
    : needle_(folded_case(query.trimmed()))
    , is_pattern_(patterns == Patterns::wildcards && (needle_.contains('*') || needle_.contains('?')))
{
    if (!is_pattern_)
        return;
    const std::u32string pattern = code_points(needle_);
    const size_t n = pattern.size();
    for (size_t i = 0; i < n; ++i) {
        Token token;
        const char32_t c = pattern[i];
        if (c == U'*') {
            token.kind = Token::Kind::any_run;
        } else if (c == U'?') {
            token.kind = Token::Kind::any_one;
        } else if (c == U'[') {
            // As fnmatch: "!" negates, a "]" right after the opening is a
            // member, and a "[" without its closing "]" is a plain character.
            size_t j = i + 1;
            if (j < n && pattern[j] == U'!')
                ++j;
            // In "[!]a]" the first "]" is skipped here, so the set ends at the second and excludes
            // "]" and "a".
            if (j < n && pattern[j] == U']')
                ++j;
            while (j < n && pattern[j] != U']')
                ++j;
            if (j >= n) {
                token.literal = c;
            } else {
                token.kind = Token::Kind::set;
                size_t k = i + 1;
                if (pattern[k] == U'!') {
                    token.negated = true;
                    ++k;
                }
                while (k < j) {
                    // A "-" makes a range only with a member on both sides: "[a-c]" gives a to c,
                    // "[a-]" gives "a" and "-". A reversed range such as "c-a" adds nothing.
                    if (k + 2 < j && pattern[k + 1] == U'-') {
                        if (pattern[k] <= pattern[k + 2])
                            token.ranges.emplace_back(pattern[k], pattern[k + 2]);
                        k += 3;
                    } else {
                        token.ranges.emplace_back(pattern[k], pattern[k]);
                        ++k;
                    }
                }
                // The loop's own increment then steps past the closing "]".
                i = j;
            }
        } else {
            token.literal = c;
        }
        tokens_.push_back(std::move(token));
    }
}

bool NameMatcher::matches(const QString& name) const
{
    // A query of blanks alone is empty after trimming and matches no name.
    if (needle_.isEmpty())
        return false;
    const QString folded = folded_case(name);
    if (!is_pattern_)
        return folded.contains(needle_);
    return matches_pattern(code_points(folded));
}

bool NameMatcher::token_matches(const Token& token, char32_t c)
{
    switch (token.kind) {
    case Token::Kind::any_one:
        return true;
    case Token::Kind::literal:
        return token.literal == c;
    case Token::Kind::set: {
        bool member = false;
        for (const auto& [low, high] : token.ranges)
            member = member || (c >= low && c <= high);
        return member != token.negated;
    }
    // Not matched here, as matches_pattern() handles "*" before it asks.
    case Token::Kind::any_run:
        break;
    }
    return false;
}

bool NameMatcher::matches_pattern(const std::u32string& name) const
{
    // Each token but "*" takes exactly one character, so backtracking to the
    // last "*" is enough.
    size_t t = 0;
    size_t c = 0;
    size_t star = std::u32string::npos;
    size_t star_c = 0;
    while (c < name.size()) {
        if (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) {
            star = t++;
            star_c = c;
        } else if (t < tokens_.size() && token_matches(tokens_[t], name[c])) {
            ++t;
            ++c;
        } else if (star != std::u32string::npos) {
            // Lets the last "*" take one more character and retries after it. For "a*bc" on
            // "abbc", "b" fits the first "b" but "c" fails on the second, so "*" takes the first
            // "b" and "bc" fits the rest.
            t = star + 1;
            c = ++star_c;
        } else {
            return false;
        }
    }
    // The name is used up, and a trailing "*" may stand for nothing: "a*" matches "a", but "a?"
    // does not.
    while (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run)
        ++t;
    return t == tokens_.size();
}

}  // namespace cvn
