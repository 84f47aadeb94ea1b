// Holds a line edit to a number of code points, as the store's validation
// counts a connection name. QLineEdit::setMaxLength counts UTF-16 units: it
// would cut an emoji in half and take 50 emoji for 100 characters.
#pragma once

#include <QValidator>

namespace cvn {

class CodePointLimitValidator : public QValidator {
    Q_OBJECT

public:
    CodePointLimitValidator(qsizetype limit, QObject* parent);

    // Never refuses: a text over the limit loses the code points just before
    // the cursor (the end of what was typed or pasted, as maxLength keeps
    // what fits), then any still over from its end. A surrogate pair goes whole.
    State validate(QString& input, int& pos) const override;

private:
    const qsizetype limit_;
};

}  // namespace cvn
