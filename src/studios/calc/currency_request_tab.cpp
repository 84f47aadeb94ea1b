/*
 * Builds a CurrencyTab for a panel and ties the two together: the tab reports through three
 * callbacks that lead into the panel, and the panel gets the choices to size and a way to ask for
 * the running worker.
 */
#include "studios/calc/currency_request_tab.h"

#include "cvn/tallyo/currency_names.h"
#include "studios/calc/currency_choice.h"
#include "studios/calc/currency_tab.h"

#include <QPointer>

namespace cvn::calc {

namespace {

// The currency choices are as wide as their widest item.
constexpr int CURRENCY_CHOICE_PADDING = 65;

QStringList currency_item_samples()
{
    QStringList samples;
    for (const tallyo::CurrencyName& currency : tallyo::CURRENCY_NAMES)
        samples.append(tallyo::currency_item_text(currency.code));
    return samples;
}

}  // namespace

CalcRequestTabBuilder currency_request_tab(RateFeed feed)
{
    return [feed](CalcStudio& panel) {
        const CalcResultLine results{
            [&panel](const QString& label, const std::function<QString()>& operation) {
                // The inner lambda refers to operation, which is only sure to live for this call,
                // so it must not be kept beyond it.
                panel._run(label, [&operation] { return CalcAnswer(operation()); });
            },
            [&panel](const QString& text) { panel.show_pending_result(text); },
            [&panel](const QString& reason) { panel.show_failure(reason); },
        };
        auto* tab = new CurrencyTab(panel.preferences(), results, feed);
        const QStringList samples = currency_item_samples();
        for (CurrencyChoice* choice : tab->currency_choices())
            panel.add_sized_field(choice, samples, CURRENCY_CHOICE_PADDING);
        // The worker look-up goes through a QPointer, so it yields null once the tab is destroyed
        // instead of following a dangling pointer.
        return CalcRequestTab{QStringLiteral("Currency"), tab,
                              [tab = QPointer<CurrencyTab>(tab)]() -> QThread* { return tab ? tab->worker() : nullptr; }};
    };
}

}  // namespace cvn::calc
