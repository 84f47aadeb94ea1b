/*
 * Builds a framed title and message and colours them through one style sheet made from a
 * four-colour set. The sheet finds its targets by object name, so the names set in the constructor
 * and those in box_sheet() must stay the same. The colours start light, are looked up again at
 * each show, and can be changed from outside while the box is visible.
 */
#include "cvn/ui/studio_instruction_box.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace cvn::ui {
namespace {

struct BoxColours {
    const char* background;
    const char* border;
    const char* text;
    const char* title;
};

constexpr BoxColours LIGHT_BOX{"#fff0a6", "#d97706", "#493116", "#7c3e00"};
constexpr BoxColours DARK_BOX{"#dcecff", "#76a9dc", "#17324d", "#1e3a8a"};

QString box_sheet(const BoxColours& colours)
{
    // The title rule names two ids and so outranks the general label rule, which would otherwise
    // give the title the message's colour.
    return QStringLiteral("#StudioInstructionBox { background: %1; border: 2px solid %2; border-radius: 6px; }"
                          " #StudioInstructionBox QLabel { color: %3; border: none; background: transparent; }"
                          " #StudioInstructionBox QLabel#StudioInstructionTitle { color: %4; font-weight: bold; }")
        .arg(QLatin1String(colours.background), QLatin1String(colours.border), QLatin1String(colours.text),
             QLatin1String(colours.title));
}

}  // namespace

StudioInstructionBox::StudioInstructionBox(QWidget* parent)
    : QFrame(parent), title_(new QLabel(QStringLiteral("Next step"), this)), message_(new QLabel(this))
{
    setObjectName(QStringLiteral("StudioInstructionBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 7, 10, 7);
    column->setSpacing(2);
    title_->setObjectName(QStringLiteral("StudioInstructionTitle"));
    title_->setTextFormat(Qt::PlainText);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title_);
    column->addWidget(message_);
    // Gives the box a sheet from the start, which it keeps when no ancestor carries the property.
    set_dark_mode(false);
}

void StudioInstructionBox::set_instruction(const QString& text)
{
    message_->setText(text);
}

void StudioInstructionBox::set_dark_mode(bool dark)
{
    const QString sheet = box_sheet(dark ? DARK_BOX : LIGHT_BOX);
    // Each show asks again; an unchanged sheet would only cost a re-polish.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void StudioInstructionBox::set_dark_mode_below(QWidget* root, bool dark)
{
    // The search goes down through all levels but leaves out `root` itself.
    for (StudioInstructionBox* box : root->findChildren<StudioInstructionBox*>())
        box->set_dark_mode(dark);
}

void StudioInstructionBox::showEvent(QShowEvent* event)
{
    // An ancestor without the property gives an invalid variant and is passed over, while one set
    // to false is valid and ends the search. A box in a plain panel inside a window with darkMode
    // true therefore turns dark.
    for (const QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QVariant dark = ancestor->property(DARK_MODE_PROPERTY);
        if (dark.isValid()) {
            set_dark_mode(dark.toBool());
            break;
        }
    }
    QFrame::showEvent(event);
}

}  // namespace cvn::ui
