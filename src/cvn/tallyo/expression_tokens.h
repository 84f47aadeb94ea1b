// The tokens of calculator expressions (used by the expression parser).
#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

namespace cvn::tallyo {

struct ExpressionToken {
    enum class Kind : uint8_t {
        End,
        Number,      // decimal: 12, 1_000, 07.5, .5, 1e-3
        NonDecimal,  // 0x1F, 0o17, 0b101
        Imaginary,   // 2j, 1.5e3J
        Name,        // identifiers, True, False, None
        String,      // '...' or "..." with an optional prefix
        Plus,
        Minus,
        Star,
        Slash,
        TermOperator,  // // and @
        Power,         // **
        Shift,         // << and >>
        Ampersand,
        Caret,
        Pipe,
        Tilde,
        Comparison,  // < > <= >= == !=
        And,
        Or,
        Not,
        In,
        Is,
        OpenParen,
        CloseParen,
        OpenSquare,
        CloseSquare,
        OpenCurly,
        CloseCurly,
        Comma,
        Colon,
        Dot,
    };
    Kind kind;
    int32_t begin;
    int32_t end;
};

// Splits the text into tokens, ending with one End token. Throws
// CalculationError with the syntax message for a malformed number or string,
// a reserved word or a character outside the language.
std::vector<ExpressionToken> tokenize_expression(QStringView text);

// The message for text that is not a formula.
[[noreturn]] void fail_syntax();

}  // namespace cvn::tallyo
