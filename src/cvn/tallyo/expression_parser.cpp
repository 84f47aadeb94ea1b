/*
 * Turns the tokens of a formula into a flat list of nodes that refer to their operands by index,
 * adding up a complexity figure and the deepest bracket nesting on the way. The text is tokenized
 * whole first; expression() then reads an operand, any calls or subscripts behind it, and infix
 * operators for as long as their binding power allows, calling itself for each right side. Bracket
 * contents start again at the loosest power. The methods share one read position, which only moves
 * forward, and one result. A syntax error leaves by exception, so the caller gets a complete tree
 * or none.
 */
#include "cvn/tallyo/expression_parser.h"

#include "cvn/tallyo/expression_tokens.h"

#include <algorithm>

namespace cvn::tallyo {
namespace {

using Kind = ExpressionToken::Kind;
using NodeKind = ExpressionNode::Kind;

// Binding powers, loosest first, as in the formula language the parser reads.
enum Power : int {
    // Not an infix operator. It is also the minimum power a whole expression starts with, which
    // lets in operators of any strength.
    NONE = 0,
    OR = 2,
    AND = 3,
    NOT = 4,  // prefix "not"
    COMPARISON = 5,
    BIT_OR = 6,
    BIT_XOR = 7,
    BIT_AND = 8,
    SHIFT = 9,
    SUM = 10,
    TERM = 11,
    SIGN = 12,  // prefix + - ~, and the right operand of **
    EXPONENT = 13,
    POSTFIX = 14,  // calls, subscripts, attributes
};

int infix_power(Kind kind)
{
    switch (kind) {
    case Kind::Or: return OR;
    case Kind::And: return AND;
    case Kind::Comparison:
    case Kind::In:
    case Kind::Not:  // "not in"
    case Kind::Is: return COMPARISON;
    case Kind::Pipe: return BIT_OR;
    case Kind::Caret: return BIT_XOR;
    case Kind::Ampersand: return BIT_AND;
    case Kind::Shift: return SHIFT;
    case Kind::Plus:
    case Kind::Minus: return SUM;
    case Kind::Star:
    case Kind::Slash:
    case Kind::TermOperator: return TERM;
    case Kind::Power: return EXPONENT;
    default: return NONE;
    }
}

// Has to list the same kinds that operand() accepts. It tells a trailing comma from one with
// another item behind it: were Name missing here, "(1, x)" would stop after the comma and fail at
// the bracket.
bool starts_operand(Kind kind)
{
    switch (kind) {
    case Kind::Number:
    case Kind::NonDecimal:
    case Kind::Imaginary:
    case Kind::Name:
    case Kind::String:
    case Kind::OpenParen:
    case Kind::OpenSquare:
    case Kind::OpenCurly:
    case Kind::Plus:
    case Kind::Minus:
    case Kind::Tilde:
    case Kind::Not: return true;
    default: return false;
    }
}

// Complexity weights of the tree.
constexpr int ATOM_WEIGHT = 1;
constexpr int OPERATOR_WEIGHT = 2;

// A Pratt parser over the token list. Recursion depth is bounded by the token
// count, which the 200-character limit (plus the percent rewrite) bounds.
class Parser {
public:
    explicit Parser(std::vector<ExpressionToken> tokens) : tokens_(std::move(tokens)) {}

    // Good for one call, since the tokens are used up and the result is moved out. "1 + 2 * 3"
    // ends with complexity 8: 1 to start with, 3 for the atoms and 2 for each of the two
    // operators.
    ParsedExpression run()
    {
        // Each node comes from at least one token of its own, so the list never outgrows this.
        result_.nodes.reserve(tokens_.size());
        result_.complexity = 1;
        result_.root = comma_list();
        // Without this check the second number of "1 2" would be silently ignored.
        expect(Kind::End);
        return std::move(result_);
    }

private:
    // Needs no bounds check: no loop steps over the final End token, and taking it where something
    // else is expected throws.
    const ExpressionToken& peek() const { return tokens_[position_]; }
    const ExpressionToken& advance() { return tokens_[position_++]; }

    void expect(Kind kind)
    {
        if (advance().kind != kind)
            fail_syntax();
    }

    // Links are indices into the list, so operands have to be added before the node that uses
    // them; -1 stands for no operand.
    int32_t add_node(NodeKind kind, int weight, int32_t left = -1, int32_t right = -1)
    {
        result_.complexity += weight;
        result_.nodes.push_back({kind, left, right, 0, 0});
        return static_cast<int32_t>(result_.nodes.size() - 1);
    }

    // Links no operands: what stands inside a call, list or tuple still counts towards the
    // complexity but cannot be reached from the root.
    int32_t not_arithmetic(int weight) { return add_node(NodeKind::NotArithmetic, weight); }

    void open_bracket()
    {
        ++open_brackets_;
        result_.deepest_nesting = std::max(result_.deepest_nesting, open_brackets_);
    }

    void close_bracket(Kind closing)
    {
        expect(closing);
        --open_brackets_;
    }

    // One expression, or a tuple of them ("1, 2" and "1,").
    int32_t comma_list()
    {
        const int32_t first = expression(NONE);
        if (peek().kind != Kind::Comma)
            return first;
        while (peek().kind == Kind::Comma) {
            advance();
            if (!starts_operand(peek().kind))
                break;
            expression(NONE);
        }
        return not_arithmetic(OPERATOR_WEIGHT);
    }

    // The inside of { }: a set or a dict.
    void braced_items()
    {
        expression(NONE);
        // The first item decides for all: in a dict each later item needs its colon, and in a set
        // a later colon ends the loop and fails at the closing bracket.
        const bool dict = peek().kind == Kind::Colon;
        if (dict) {
            advance();
            expression(NONE);
        }
        while (peek().kind == Kind::Comma) {
            advance();
            if (!starts_operand(peek().kind))
                break;
            expression(NONE);
            if (dict) {
                expect(Kind::Colon);
                expression(NONE);
            }
        }
    }

    // The inside of a bracket pair up to its closing token; the node of a
    // round or square bracket's contents, -1 when empty or curly.
    int32_t bracketed(Kind closing, bool may_be_empty)
    {
        open_bracket();
        int32_t inner = -1;
        // An empty pair has to be caught here, because comma_list() fails on a closing token.
        if (!(may_be_empty && peek().kind == closing)) {
            if (closing == Kind::CloseCurly)
                braced_items();
            else
                inner = comma_list();
        }
        close_bracket(closing);
        return inner;
    }

    int32_t prefix_operator(int operand_power, int min_power, NodeKind kind)
    {
        // "2 * not 3" and "-not 3" are not formulas.
        if (operand_power < min_power)
            fail_syntax();
        // A sign's power of 12 lets ** (13) into the operand, so "-2 ** 2" negates the power,
        // while "-2 + 3" ends the operand at the + (10).
        const int32_t operand = expression(operand_power);
        return add_node(kind, OPERATOR_WEIGHT, operand);
    }

    int32_t operand(int min_power)
    {
        const ExpressionToken& token = advance();
        switch (token.kind) {
        case Kind::Number: {
            const int32_t node = add_node(NodeKind::Number, ATOM_WEIGHT);
            // Only the place of the literal in the text is kept; its value is not worked out here.
            result_.nodes[static_cast<size_t>(node)].text_begin = token.begin;
            result_.nodes[static_cast<size_t>(node)].text_end = token.end;
            return node;
        }
        case Kind::NonDecimal: return add_node(NodeKind::NonDecimalNumber, ATOM_WEIGHT);
        case Kind::Imaginary:
        case Kind::Name: return not_arithmetic(ATOM_WEIGHT);
        case Kind::String:
            while (peek().kind == Kind::String)  // adjacent strings join
                advance();
            return not_arithmetic(ATOM_WEIGHT);
        case Kind::OpenParen: {
            // Brackets add no node of their own; "()" is an empty tuple.
            const int32_t inner = bracketed(Kind::CloseParen, true);
            return inner >= 0 ? inner : not_arithmetic(ATOM_WEIGHT);
        }
        case Kind::OpenSquare:
            bracketed(Kind::CloseSquare, true);
            return not_arithmetic(OPERATOR_WEIGHT);
        case Kind::OpenCurly:
            bracketed(Kind::CloseCurly, true);
            return not_arithmetic(OPERATOR_WEIGHT);
        case Kind::Plus: return prefix_operator(SIGN, min_power, NodeKind::Plus);
        case Kind::Minus: return prefix_operator(SIGN, min_power, NodeKind::Minus);
        case Kind::Tilde: return prefix_operator(SIGN, min_power, NodeKind::NotArithmetic);
        case Kind::Not: return prefix_operator(NOT, min_power, NodeKind::NotArithmetic);
        default: fail_syntax();
        }
    }

    // A call, subscript or attribute after `left`, or -1 when none follows.
    int32_t postfix()
    {
        switch (peek().kind) {
        case Kind::OpenParen:  // 2(3) and (1)(2) are calls, not products
            advance();
            bracketed(Kind::CloseParen, true);
            return not_arithmetic(OPERATOR_WEIGHT);
        case Kind::OpenSquare:
            advance();
            // Unlike a call, a subscript may not be empty.
            bracketed(Kind::CloseSquare, false);
            return not_arithmetic(OPERATOR_WEIGHT);
        case Kind::Dot:
            advance();
            expect(Kind::Name);
            return not_arithmetic(OPERATOR_WEIGHT);
        default: return -1;
        }
    }

    NodeKind binary_kind(Kind kind)
    {
        switch (kind) {
        case Kind::Plus: return NodeKind::Add;
        case Kind::Minus: return NodeKind::Subtract;
        case Kind::Star: return NodeKind::Multiply;
        case Kind::Slash: return NodeKind::Divide;
        // Operators such as ** and // still group by their binding power, but share this one kind.
        default: return NodeKind::NotArithmetic;
        }
    }

    // Takes infix operators that bind at least as tightly as `min_power`. In "1 + 2 * 3" the +
    // (10) asks for a right side with 11; the * (11) passes, so the product becomes that right
    // side. In "8 - 3 - 2" the second - (10) is below 11, so 8 - 3 is closed first and becomes the
    // left side.
    int32_t expression(int min_power)
    {
        int32_t left = operand(min_power);
        for (;;) {
            // Tried before infix operators and without regard to `min_power`, because a call binds
            // tighter than any of them: "-2(3)" negates the call. Looping allows chains such as
            // f(1)[2].
            if (const int32_t call = postfix(); call >= 0) {
                left = call;
                continue;
            }
            const Kind kind = peek().kind;
            const int power = infix_power(kind);
            // The test for NONE is needed on its own: with `min_power` 0, End or a closing bracket
            // would otherwise pass as an operator.
            if (power == NONE || power < min_power)
                return left;
            advance();
            // Operators of two words: "not" has to go on with "in", while "is" may go on with
            // "not".
            if (kind == Kind::Not)
                expect(Kind::In);
            else if (kind == Kind::Is && peek().kind == Kind::Not)
                advance();
            // ** takes a signed power on its right and groups to the right.
            const int32_t right = expression(kind == Kind::Power ? SIGN : power + 1);
            left = add_node(binary_kind(kind), OPERATOR_WEIGHT, left, right);
        }
    }

    std::vector<ExpressionToken> tokens_;
    size_t position_ = 0;
    int open_brackets_ = 0;
    ParsedExpression result_;
};

}  // namespace

ParsedExpression parse_expression(QStringView text)
{
    return Parser(tokenize_expression(text)).run();
}

}  // namespace cvn::tallyo
