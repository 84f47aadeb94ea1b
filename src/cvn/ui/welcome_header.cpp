/*
 * Assembles the welcome header from top to bottom: tools logo, "By" row, brand logo, tool row. The
 * artwork object supplies the pictures; a missing logo is replaced by its name as text, a missing
 * tool icon is left out. Child widgets belong to the header through their parents, and the header
 * itself goes to the caller without one.
 */
#include "cvn/ui/welcome_header.h"

#include "cvn/version.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace cvn::ui {
namespace {

constexpr QSize TOOLS_LOGO_BOX{285, 135};
constexpr QSize BRAND_LABEL_SIZE{250, 155};
// A logo that fills this box leaves 10 px at each side of BRAND_LABEL_SIZE and 6 px above and
// below.
constexpr QSize BRAND_LOGO_BOX{230, 143};
constexpr int TOOL_ICON_SIZE = 76;
constexpr int HEADER_SPACING = 6;
constexpr int BY_ROW_SIDE_MARGIN = 70;
constexpr int BY_ROW_SPACING = 12;
constexpr int TOOL_ROW_SPACING = 9;

const QString TOOLS_NAME = QStringLiteral("CVN Integrated Tools");

QLabel* named_label(const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(object_name);
    // The tool's name and subtitle are ours, but no text here is markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Shows `picture`, or `fallback` as text when there is none.
void show_picture_or_text(QLabel& label, const QPixmap& picture, const QString& fallback)
{
    if (picture.isNull())
        label.setText(fallback);
    else
        label.setPixmap(picture);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("WelcomeDivider"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

QWidget* by_row(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("WelcomeBrandingRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(BY_ROW_SIDE_MARGIN, 0, BY_ROW_SIDE_MARGIN, 0);
    layout->setSpacing(BY_ROW_SPACING);
    QLabel* by = named_label(QStringLiteral("WelcomeBy"), row);
    by->setText(QStringLiteral("By"));
    by->setAlignment(Qt::AlignCenter);
    // Both dividers have stretch 1 and the label none, so they share the spare width equally and
    // "By" stays in the middle.
    layout->addWidget(divider(row), 1);
    layout->addWidget(by);
    layout->addWidget(divider(row), 1);
    return row;
}

QWidget* tool_row(const QString& tool_name, const QString& subtitle, BrandingArtwork& artwork, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("WelcomeToolRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(TOOL_ROW_SPACING);
    // This stretch and its twin at the end centre the icon and title as one group.
    layout->addStretch(1);
    const QPixmap icon = artwork.tool_icon_pixmap(tool_name, TOOL_ICON_SIZE);
    // An empty label would still cost the row's 9 px spacing and push the title off centre, so
    // none is made without an icon.
    if (!icon.isNull()) {
        QLabel* icon_label = named_label(QStringLiteral("WelcomeToolIcon"), row);
        icon_label->setPixmap(icon);
        layout->addWidget(icon_label);
    }
    QLabel* title = named_label(QStringLiteral("WelcomeTitle"), row);
    // One label holds both lines; plain text keeps the line break.
    title->setText(tool_name + QLatin1Char('\n') + subtitle);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(title);
    layout->addStretch(1);
    return row;
}

}  // namespace

QWidget* build_tool_welcome_header(const QString& tool_name, const QString& subtitle, bool dark,
                                   BrandingArtwork& artwork)
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("WelcomeBrandingHeader"));
    // Lets a style sheet's background be painted on this plain widget.
    header->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(HEADER_SPACING);

    QLabel* tools_logo = named_label(QStringLiteral("WelcomeCvnLogo"), header);
    tools_logo->setAlignment(Qt::AlignCenter);
    // Set whether or not the picture is found, since a pixmap has no text for a screen reader.
    tools_logo->setAccessibleName(TOOLS_NAME);
    // Only this call passes `dark` on; the brand logo and the tool icon are requested without it.
    show_picture_or_text(*tools_logo, artwork.integrated_tools_logo(TOOLS_LOGO_BOX.width(), TOOLS_LOGO_BOX.height(), dark),
                         TOOLS_NAME);
    layout->addWidget(tools_logo);

    layout->addWidget(by_row(header));

    QLabel* brand = named_label(QStringLiteral("WelcomeBrand"), header);
    brand->setAlignment(Qt::AlignCenter);
    // The fixed size keeps the header's height the same whether the logo or its fallback text is
    // shown.
    brand->setFixedSize(BRAND_LABEL_SIZE);
    const QString brand_name = QString::fromLatin1(CLOUD_SERVICE_NAME);
    brand->setAccessibleName(brand_name);
    show_picture_or_text(*brand, artwork.halvorn_logo(BRAND_LOGO_BOX.width(), BRAND_LOGO_BOX.height()), brand_name);
    layout->addWidget(brand, 0, Qt::AlignHCenter);

    layout->addWidget(tool_row(tool_name, subtitle, artwork, header));
    return header;
}

}  // namespace cvn::ui
