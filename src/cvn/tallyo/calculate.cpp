/*
 * Turns a typed expression into one Decimal in a fixed order: the signs are normalised and the
 * length checked, percent signs are resolved, the text is parsed, the tree limits are checked, and
 * only then is the tree evaluated. Number nodes hold offsets into the text rather than values, so
 * the evaluator must get the very string that was parsed. Literals and signs are exact; rounding
 * is left to the four binary operations of CALCULATION_CONTEXT.
 */
#include "cvn/tallyo/calculate.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"
#include "cvn/tallyo/expression_parser.h"
#include "cvn/tallyo/percent_signs.h"

#include <string>

namespace cvn::tallyo {
namespace {

constexpr qsizetype MAX_EXPRESSION_LENGTH = 200;  // code points
constexpr int MAX_COMPLEXITY = 100;
constexpr int MAX_NESTING = 30;
// Results from 10^1001 on are refused whole.
constexpr int64_t MAX_RESULT_ADJUSTED_EXPONENT = 1000;

// A character outside the basic plane takes two QChars, so one is taken off for each high
// surrogate.
qsizetype code_point_count(const QString& text)
{
    qsizetype count = text.size();
    for (const QChar c : text) {
        if (c.isHighSurrogate())
            --count;
    }
    return count;
}

// Walks the tree depth first, left operand before right; the first failure ends it.
class Evaluator {
public:
    Evaluator(const QString& text, const ParsedExpression& parsed) : text_(text), nodes_(parsed.nodes) {}

    // Recursive, so calculate() applies the complexity and nesting limits before the first call.
    Decimal value_of(int32_t index) const
    {
        const ExpressionNode& node = nodes_[static_cast<size_t>(index)];
        using Kind = ExpressionNode::Kind;
        switch (node.kind) {
        case Kind::Number: return literal(node);
        // fail() does not return, so neither this case nor the next falls through.
        case Kind::NonDecimalNumber: fail(MSG_INVALID_NUMBER);
        case Kind::NotArithmetic: fail(u"Only arithmetic and brackets are allowed.");
        case Kind::Plus: return value_of(node.left);
        case Kind::Minus: return value_of(node.left).negated();
        case Kind::Add:
        case Kind::Subtract:
        case Kind::Multiply:
        case Kind::Divide: break;
        }
        // Sequenced: a failure of the left operand wins over one of the right.
        const Decimal left = value_of(node.left);
        const Decimal right = value_of(node.right);
        return binary(node.kind, left, right);
    }

private:
    // The exact written value; the tokenizer admitted only ASCII decimal syntax.
    Decimal literal(const ExpressionNode& node) const
    {
        // Digit separators are dropped here because Decimal::parse refuses them: "1_000" is parsed
        // as "1000".
        std::string ascii;
        ascii.reserve(static_cast<size_t>(node.text_end - node.text_begin));
        for (const QChar c : QStringView(text_).sliced(node.text_begin, node.text_end - node.text_begin)) {
            if (c != u'_')
                ascii.push_back(static_cast<char>(c.unicode()));
        }
        return Decimal::parse(ascii);
    }

    static Decimal binary(ExpressionNode::Kind kind, const Decimal& left, const Decimal& right)
    {
        switch (kind) {
        case ExpressionNode::Kind::Add: return CALCULATION_CONTEXT.add(left, right);
        case ExpressionNode::Kind::Subtract: return CALCULATION_CONTEXT.subtract(left, right);
        case ExpressionNode::Kind::Multiply: return CALCULATION_CONTEXT.multiply(left, right);
        default: return CALCULATION_CONTEXT.divide(left, right);
        }
    }

    const QString& text_;
    const std::vector<ExpressionNode>& nodes_;
};

}  // namespace

Decimal calculate(const QString& expression)
{
    QString text = expression.trimmed();
    // Each replacement is one character for one, so it leaves the length check below unaffected.
    // That check comes before percent signs are resolved and so measures what was typed.
    text.replace(u'\u00d7', u'*').replace(u'\u00f7', u'/').replace(u'\u2212', u'-');
    if (text.isEmpty() || code_point_count(text) > MAX_EXPRESSION_LENGTH)
        fail(u"Enter an expression of at most 200 characters.");
    text = resolve_percent_signs(std::move(text));
    const ParsedExpression parsed = parse_expression(text);
    if (parsed.complexity > MAX_COMPLEXITY)
        fail(u"Expression is too complex.");
    if (parsed.deepest_nesting > MAX_NESTING)
        fail(u"Too many nested brackets.");
    Decimal result = Evaluator(text, parsed).value_of(parsed.root);
    // A zero can carry a large exponent without being large, so it is exempt. 9.9E+1000 has an
    // adjusted exponent of 1000 and passes; 1E+1001 is refused.
    if (!result.is_zero() && result.adjusted() > MAX_RESULT_ADJUSTED_EXPONENT)
        fail(u"The result is too large.");
    return result;
}

}  // namespace cvn::tallyo
