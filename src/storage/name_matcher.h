// The name rule of every search: a query matches a file name regardless of
// letter case (full Unicode case folding, so "STRASSE" finds "Straße"), as a
// wildcard pattern when it holds "*" or "?", else as a part of the name.
#pragma once

#include <QString>

#include <vector>

namespace cvn {

class NameMatcher {
public:
    // `literal`: the query is a part of the name even when it holds "*" or
    // "?" (a connection's folder filter).
    enum class Patterns { wildcards, literal };

    // The query is trimmed and case-folded.
    explicit NameMatcher(const QString& query, Patterns patterns = Patterns::wildcards);

    // An empty query matches nothing, so the search has nothing to do.
    bool empty() const { return needle_.isEmpty(); }

    bool matches(const QString& name) const;

private:
    // One step of a wildcard pattern: "*", "?", a character set "[…]" or a literal.
    struct Token {
        enum class Kind { any_run, any_one, set, literal } kind = Kind::literal;
        char32_t literal = 0;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // of a set, inclusive
        bool negated = false;                               // "[!…]"
    };

    bool matches_pattern(const std::u32string& name) const;
    static bool token_matches(const Token& token, char32_t c);

    QString needle_;
    bool is_pattern_ = false;
    std::vector<Token> tokens_;
};

}  // namespace cvn
