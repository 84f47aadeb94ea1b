// The parser of calculator expressions.
//
// It reads a superset of the arithmetic it evaluates: the general formula
// language around it (names, calls, subscripts, strings, lists, tuples, dicts,
// comparisons, boolean and bitwise operators, powers, imaginary and
// hexadecimal numbers). Such constructs parse into nodes that evaluation
// refuses when it reaches them, so they get a different message from text that
// is no formula at all.
#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

namespace cvn::tallyo {

struct ExpressionNode {
    enum class Kind : uint8_t {
        Number,            // a decimal literal: its text is [text_begin, text_end)
        NonDecimalNumber,  // 0x.., 0o.., 0b..
        NotArithmetic,     // anything else of the formula language
        Plus,              // unary, operand in `left`
        Minus,
        Add,
        Subtract,
        Multiply,
        Divide,
    };
    Kind kind;
    int32_t left = -1;
    int32_t right = -1;
    int32_t text_begin = 0;
    int32_t text_end = 0;
};

struct ParsedExpression {
    // Operands come before the node that uses them; `root` is the whole.
    std::vector<ExpressionNode> nodes;
    int32_t root = -1;
    // 1 for the expression, 1 per number or other atom, 2 per operator, sign
    // or other compound.
    int complexity = 0;
    // Most brackets open at once.
    int deepest_nesting = 0;
};

// Parses the text (percent signs already resolved). Throws CalculationError
// with the syntax message when it is not a formula. Blanks and tabs separate
// tokens; "#" starts a comment that runs to the end.
ParsedExpression parse_expression(QStringView text);

}  // namespace cvn::tallyo
