#include "window/connections/code_point_limit_validator.h"

#include <algorithm>

namespace cvn {
namespace {

// The start of the code point that ends just before `index`.
qsizetype previous_code_point(const QString& text, qsizetype index)
{
    if (index >= 2 && text.at(index - 1).isLowSurrogate() && text.at(index - 2).isHighSurrogate())
        return index - 2;
    return index - 1;
}

// The index after the first `count` code points of `text`.
qsizetype after_code_points(const QString& text, qsizetype count)
{
    qsizetype index = 0;
    for (qsizetype seen = 0; seen < count && index < text.size(); ++seen) {
        const bool pair = index + 1 < text.size() && text.at(index).isHighSurrogate()
                          && text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return index;
}

}  // namespace

CodePointLimitValidator::CodePointLimitValidator(qsizetype limit, QObject* parent)
    : QValidator(parent)
    , limit_(limit)
{
}

QValidator::State CodePointLimitValidator::validate(QString& input, int& pos) const
{
    // toUcs4() is how validation counts: a lone surrogate is one code point.
    qsizetype excess = input.toUcs4().size() - limit_;
    if (excess <= 0)
        return Acceptable;
    qsizetype cut = std::clamp<qsizetype>(pos, 0, input.size());
    const qsizetype end = cut;
    for (; excess > 0 && cut > 0; --excess)
        cut = previous_code_point(input, cut);
    input.remove(cut, end - cut);
    pos = int(cut);
    if (excess > 0) {
        input.truncate(after_code_points(input, limit_));
        pos = std::min(pos, int(input.size()));
    }
    return Acceptable;
}

}  // namespace cvn
