/*
 * Splits a query into tokens and compares them with two fixed patterns, one for listing a folder
 * and one for finding a folder by name. There is no general grammar: the order of the terms
 * matters, and a query that fits neither pattern gives no result.
 */
#include "support/oauth/drive_query.h"

#include "support/oauth/oauth_test_content.h"

#include <cctype>
#include <vector>

namespace cvn::test::oauth {
namespace {

// `literal` keeps a quoted 'and' apart from the bare word, so a folder with that name cannot pass
// for syntax.
struct Token {
    bool literal = false;
    std::string text;
};

// Words, "=" and quoted literals; absent on an unterminated literal or an
// escape other than \\ and \'.
std::optional<std::vector<Token>> tokens_of(std::string_view q)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < q.size()) {
        const char c = q[i];
        if (c == ' ') {
            ++i;
        } else if (c == '=') {
            tokens.push_back({false, "="});
            ++i;
        } else if (c == '\'') {
            Token literal{true, {}};
            // Starts after the opening quote and stops on the closing one, which the increment
            // after the loop skips.
            for (++i;; ++i) {
                if (i >= q.size())
                    return std::nullopt;
                if (q[i] == '\'')
                    break;
                if (q[i] == '\\') {
                    if (i + 1 >= q.size() || (q[i + 1] != '\\' && q[i + 1] != '\''))
                        return std::nullopt;
                    // Steps onto the escaped character so that it is added as text and not taken
                    // for the closing quote: 'it\'s' becomes it's.
                    ++i;
                }
                literal.text += q[i];
            }
            ++i;
            tokens.push_back(std::move(literal));
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            Token word;
            // A word ends at the first character that is not a letter, so name='x' gives the same
            // three tokens as the form with spaces.
            while (i < q.size() && std::isalpha(static_cast<unsigned char>(q[i])))
                word.text += q[i++];
            tokens.push_back(std::move(word));
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// The tokens against a pattern of words, where "?" takes a literal.
bool matches_pattern(const std::vector<Token>& tokens, const std::vector<std::string_view>& pattern,
             std::vector<std::string>& literals)
{
    if (tokens.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (pattern[i] == "?") {
            if (!tokens[i].literal)
                return false;
            literals.push_back(tokens[i].text);
        } else if (tokens[i].literal || tokens[i].text != pattern[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<DriveQuery> parse_drive_query(std::string_view q)
{
    const auto tokens = tokens_of(q);
    if (!tokens)
        return std::nullopt;
    std::vector<std::string> literals;
    if (matches_pattern(*tokens, {"?", "in", "parents", "and", "trashed", "=", "false"}, literals))
        return DriveQuery{literals[0], std::nullopt};
    // A failed match may have added literals before it stopped; the indexes below count from an
    // empty list.
    literals.clear();
    if (matches_pattern(*tokens,
                {"?", "in", "parents", "and", "name", "=", "?", "and", "mimeType", "=", "?", "and", "trashed", "=",
                 "false"},
                literals)
        && literals[2] == DRIVE_FOLDER_MIME)
        return DriveQuery{literals[0], literals[1]};
    return std::nullopt;
}

}  // namespace cvn::test::oauth
