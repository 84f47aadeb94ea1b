// The Calculator tab: typed expressions, discount and tax totals, file sizes
// and transfer times.
#include "studios/calc/calc_studio.h"

#include "cvn/tallyo/calculate.h"
#include "cvn/tallyo/duration_text.h"
#include "cvn/tallyo/percent_totals.h"
#include "cvn/tallyo/units.h"
#include "cvn/ui/flow_layout.h"
#include "studios/calc/calc_builders.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvn {
namespace {

}  // namespace

// Builds the page and stores its inputs in members, because the slots below read them again on
// every click. The buttons stay local: once connected, nothing else needs them, and the page's
// layouts make them its children. The page itself has no parent yet, so the caller has to place
// it.
QWidget* CalcStudio::_calculator_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(calc::note(QStringLiteral(
        "Use +, −, ×, ÷, brackets and postfix %. Example: 200 × (1 + 8%). Press Enter to calculate. "
        "Results round half-up to at most 8 decimal places.")));
    expression = new QLineEdit;
    expression->setPlaceholderText(QStringLiteral("Enter an expression"));
    layout->addWidget(expression);
    auto* calculate = new QPushButton(QStringLiteral("Calculate"));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    layout->addLayout(calc::row({calculate, clear}));

    auto* totals_group = new QGroupBox(QStringLiteral("Discount, tax and total"));
    auto* totals = new QGridLayout(totals_group);
    amount = calc::line(QStringLiteral("100"));
    discount = calc::line(QStringLiteral("10"));
    tax = calc::line(QStringLiteral("8"));
    auto* after_discount = new QPushButton(QStringLiteral("After Discount"));
    auto* after_tax = new QPushButton(QStringLiteral("After Tax"));
    auto* both = new QPushButton(QStringLiteral("Discount Then Tax Total"));
    // Two halves of a caption and a field each.
    totals->addWidget(new QLabel(QStringLiteral("Starting amount")), 0, 0);
    totals->addWidget(amount, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Discount %")), 0, 2);
    totals->addWidget(discount, 0, 3);
    // Tax sits in columns 2 and 3 of the second row, right under the discount, which leaves the
    // left half of that row empty. The buttons below span two columns each, and the combined one
    // all four.
    totals->addWidget(new QLabel(QStringLiteral("Tax %")), 1, 2);
    totals->addWidget(tax, 1, 3);
    totals->addWidget(after_discount, 2, 0, 1, 2);
    totals->addWidget(after_tax, 2, 2, 1, 2);
    totals->addWidget(both, 3, 0, 1, 4);
    layout->addWidget(totals_group);

    auto* files_group = new QGroupBox(QStringLiteral("File calculations"));
    auto* files = new QGridLayout(files_group);
    // Both file calculations read this size and size_from; size_to matters to the conversion
    // alone.
    size = calc::line(QStringLiteral("1"));
    size_from = calc::unit_choice(tallyo::SIZE_UNITS, QStringLiteral("GB"));
    size_to = calc::unit_choice(tallyo::SIZE_UNITS, QStringLiteral("GiB"));
    speed = calc::line(QStringLiteral("100"));
    // These captions are also data: estimate_transfer passes the chosen text on as the speed's
    // unit, so rewording one changes what the calculation receives.
    speed_unit = calc::choice({QStringLiteral("Mbps"), QStringLiteral("MB/s")}, QStringLiteral("Mbps"));
    auto* convert = new QPushButton(QStringLiteral("Convert File Size"));
    auto* estimate = new QPushButton(QStringLiteral("Estimate Transfer Time"));
    files->addWidget(calc::note(QStringLiteral(
                         "Decimal KB/MB/GB use powers of 1,000; binary KiB/MiB/GiB use powers of 1,024.")),
                     0, 0);
    // The six widgets wrap as four items: "Size" with its field, the source unit, "to" with the
    // target unit, and the button.
    files->addLayout(calc::row({new QLabel(QStringLiteral("Size")), size, size_from, new QLabel(QStringLiteral("to")),
                                size_to, convert}),
                     1, 0);
    files->addLayout(calc::row({new QLabel(QStringLiteral("Speed")), speed, speed_unit, estimate}), 2, 0);
    files->addWidget(calc::note(QStringLiteral(
                         "Mbps = megabits/s; MB/s = megabytes/s. Network and disk overhead are excluded.")),
                     3, 0);
    layout->addWidget(files_group);
    // The stretch takes the spare height, so the groups keep their size at the top of a tall
    // window.
    layout->addStretch();

    connect(expression, &QLineEdit::returnPressed, this, &CalcStudio::calculate_expression);
    connect(calculate, &QPushButton::clicked, this, &CalcStudio::calculate_expression);
    // Clear empties the expression only; the totals and file inputs keep their text.
    connect(clear, &QPushButton::clicked, expression, &QLineEdit::clear);
    connect(after_discount, &QPushButton::clicked, this, &CalcStudio::discount_total);
    connect(after_tax, &QPushButton::clicked, this, &CalcStudio::tax_total);
    connect(both, &QPushButton::clicked, this, &CalcStudio::discount_then_tax_total);
    connect(convert, &QPushButton::clicked, this, &CalcStudio::convert_size);
    connect(estimate, &QPushButton::clicked, this, &CalcStudio::estimate_transfer);
    return page;
}

// The typed text serves as both the label and the input of the calculation. It is copied once, so
// the two agree. The lambda holds it by reference, so _run must call it before this slot returns.
void CalcStudio::calculate_expression()
{
    const QString typed = expression->text();
    _run(typed, [&typed] { return tallyo::calculate(typed); });
}

// The fields are read inside the lambda, so reading and calculating both happen within _run, as in
// the other slots here. The last argument tells total_with_percent which way the percentage goes.
void CalcStudio::discount_total()
{
    _run(QStringLiteral("Discount total"), [this] {
        return tallyo::total_with_percent(amount->text(), discount->text(), QStringLiteral("discount"));
    });
}

void CalcStudio::tax_total()
{
    _run(QStringLiteral("Tax total"),
         [this] { return tallyo::total_with_percent(amount->text(), tax->text(), QStringLiteral("tax")); });
}

// The tax is taken on the discounted amount, not on the starting one. With the initial 100, 10 and
// 8, the discount gives 90 and the tax then gives 97.2.
void CalcStudio::discount_then_tax_total()
{
    _run(QStringLiteral("Discount then tax total"), [this] {
        const tallyo::Decimal discounted =
            tallyo::total_with_percent(amount->text(), discount->text(), QStringLiteral("discount"));
        // The first result goes in as a Decimal, without a detour through displayed text that
        // could round it between the two steps.
        return tallyo::total_with_percent(discounted, tax->text(), QStringLiteral("tax"));
    });
}

void CalcStudio::convert_size()
{
    _run(QStringLiteral("File-size conversion"), [this] {
        // Read once, so the unit converted to and the unit printed after the number are the same.
        const QString to = size_to->currentText();
        const tallyo::Decimal converted =
            tallyo::convert(size->text(), size_from->currentText(), to, tallyo::SIZE_UNITS);
        // Returns text rather than a bare number, because the unit belongs to the result. The
        // initial 1 GB to GiB is 1,000,000,000 / 1,073,741,824, shown as 0.93132257 GiB.
        return tallyo::display(converted, 8) + u' ' + to;
    });
}

// The initial 1 GB at 100 Mbps is 8,000,000,000 bits at 100,000,000 a second, so 80 seconds. The
// result shows the readable form first and the plain seconds in brackets, both from the same
// Decimal.
void CalcStudio::estimate_transfer()
{
    _run(QStringLiteral("Estimated transfer time"), [this] {
        const tallyo::Decimal seconds = tallyo::transfer_seconds(size->text(), size_from->currentText(), speed->text(),
                                                                 speed_unit->currentText());
        return tallyo::readable_duration(seconds) + QStringLiteral(" (") + tallyo::display(seconds, 8)
               + QStringLiteral(" seconds)");
    });
}

}  // namespace cvn
