// What a Tallyo tab needs of its panel: the one way calculations are run and
// recorded, and the shared result line.
#pragma once

#include <QString>

#include <functional>

namespace cvn::calc {

class CalcResultLine {
public:
    virtual ~CalcResultLine() = default;

    // `_run`: runs `operation`; its answer is recorded under `label` and shown,
    // its failure shown as "Error: " and the text, with nothing recorded.
    virtual void run(const QString& label, const std::function<QString()>& operation) = 0;
    // Shows `text` in the result line as it stands and forgets the last result.
    virtual void show_result_text(const QString& text) = 0;
};

}  // namespace cvn::calc
