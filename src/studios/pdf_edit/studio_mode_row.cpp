/*
 * Selectors and action groups are matched only by position: the first add_actions call belongs to
 * the first mode, the second to the second, so calls must follow the order of the modes given to
 * the constructor. Both kinds of button share one layout, and a switch changes check marks and
 * visibility instead of rebuilding the row. Clicks and callers go through setCurrentIndex, which
 * ends in currentChanged; the initial state is set without that signal.
 */
#include "studios/pdf_edit/studio_mode_row.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizePolicy>

#include <algorithm>

namespace cvn::studios {
namespace {

// The selectors stand a little larger than the action buttons.
constexpr int SELECTOR_EXTRA_WIDTH = 4;
constexpr int SELECTOR_HEIGHT = 98;

// The text as shown: "&&" is one ampersand.
QString shown_text(const QString& text)
{
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

int widest_line(const QPushButton& button, const QString& text)
{
    // Measured with the font the button has now; the fixed width does not follow a later font
    // change.
    const QFontMetrics metrics(button.font());
    int widest = 0;
    for (const QString& line : shown_text(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// "Merge PDFs" shows as "Merge" over "PDFs".
QString two_lines(const QString& title)
{
    QString text = title;
    // Only the first blank breaks: "Add Page Numbers" would show "Add" over "Page Numbers".
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text[blank] = QLatin1Char('\n');
    return text;
}

}  // namespace

StudioModeRow::StudioModeRow(const QList<Mode>& modes, QWidget* parent)
    : QWidget(parent)
    , layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    layout_->setAlignment(Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    for (const Mode& mode : modes) {
        QPushButton* selector = button(mode.text);
        selector->setCheckable(true);
        selector->setProperty("studioMode", true);
        selector->setProperty("studioMainTab", mode.main_tab);
        selector->setCursor(Qt::PointingHandCursor);
        // button() has already fixed the size, so width() is final here: a selector at the minimum
        // of 44 becomes 48 wide.
        selector->setFixedSize(selector->width() + SELECTOR_EXTRA_WIDTH, SELECTOR_HEIGHT);
        if (!mode.tool_tip.isEmpty())
            selector->setToolTip(mode.tool_tip);
        const int index = int(selectors_.size());
        // A click on the current selector unchecks it first; setCurrentIndex checks it again and
        // emits currentChanged once more.
        connect(selector, &QPushButton::clicked, this, [this, index] { setCurrentIndex(index); });
        selectors_.append(selector);
        layout_->addWidget(selector);
    }
    if (!selectors_.isEmpty())
        selectors_.front()->setChecked(true);
}

QPushButton* StudioModeRow::button(const QString& text)
{
    auto* square = new QPushButton(text, this);
    square->setProperty("studioSquare", true);
    // A widest line of 20 px gives 34, raised to 44; one of 60 px gives 74.
    square->setFixedSize(std::max(MIN_SQUARE_WIDTH, widest_line(*square, text) + SQUARE_PADDING), SQUARE_HEIGHT);
    square->setToolTip(shown_text(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return square;
}

QList<QPushButton*> StudioModeRow::add_actions(const QList<Action>& actions)
{
    // Taken before the group is appended, so the first call gets mode 0.
    const int mode = int(groups_.size());
    QList<QPushButton*> group;
    for (const Action& action : actions) {
        QPushButton* square = button(two_lines(action.first));
        if (action.second)
            connect(square, &QPushButton::clicked, this, action.second);
        square->setVisible(mode == current_);
        layout_->addWidget(square);
        group.append(square);
    }
    groups_.append(group);
    return group;
}

void StudioModeRow::setCurrentIndex(int index)
{
    if (index < 0 || index >= selectors_.size())
        return;
    current_ = index;
    for (qsizetype i = 0; i < selectors_.size(); ++i)
        selectors_[i]->setChecked(i == index);
    for (qsizetype i = 0; i < groups_.size(); ++i) {
        for (QPushButton* square : groups_[i])
            square->setVisible(i == index);
    }
    // Lays the row out at once, so that slots of currentChanged already find the new group in
    // place.
    layout_->invalidate();
    layout_->activate();
    Q_EMIT currentChanged(index);
}

}  // namespace cvn::studios
