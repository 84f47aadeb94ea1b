// What a Tallyo tab needs of its panel: the one way calculations are run and
// recorded, and the shared result line.
#pragma once

#include <QString>

#include <functional>

namespace cvn::calc {

struct CalcResultLine {
    // `_run`: runs the operation; its answer is recorded under the label and
    // shown, its failure shown as "Error: " and the text, with nothing recorded.
    std::function<void(const QString& label, const std::function<QString()>& operation)> run;
    // Shows the text in the result line as it stands and empties the last result.
    std::function<void(const QString& text)> show;
    // Shows "Error: " and the reason in the failure look and empties the last result.
    std::function<void(const QString& reason)> fail;
};

}  // namespace cvn::calc
