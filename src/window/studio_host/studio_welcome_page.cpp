/*
 * Builds the card shown before a Studio starts: a header, a description and two buttons stacked in
 * a fixed-size frame, which stretches on all four sides keep centred on the page. The constructor
 * takes the description as finished text; studio_welcome_description is the separate lookup that
 * finds such a text by kind. Nothing here connects the buttons, so whoever creates the page has to
 * wire them through its accessors. Pixel sizes go on single widgets, and the header's height is
 * fixed last, once the Studio font is in place.
 */
#include "window/studio_host/studio_welcome_page.h"

#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_kinds.h"
#include "cvn/ui/welcome_header.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace cvn {
namespace {

struct WelcomeDescription {
    const char* kind;
    const char* text;
};

// Holds plain pointers to literals, so the table exists at compile time and a QString is made only
// when an entry is looked up.
constexpr std::array<WelcomeDescription, 5> WELCOME_DESCRIPTIONS{{
    {"convert", "Convert supported documents and images to PDF. Open existing PDFs in Folivo to edit pages or "
                "fill and sign."},
    {"image", "Resize and convert images while previewing the new dimensions before processing."},
    {"edit", "Arrange PDF pages, fill forms and add visual signatures. Save your work as a new PDF."},
    {"zip", "Create ZIP archives from selected files and folders, or extract ZIP files to a chosen folder."},
    {"calc", "Calculate safely, compare dates and times, estimate file transfers, and convert using attributed "
             "ECB daily reference rates."},
}};

constexpr int TITLE_PIXELS = 23;
constexpr int DESCRIPTION_PIXELS = 16;
// Fixed, so the buttons do not shift with the length of the text. At 16 pixels a line, 54 pixels
// hold three lines at most; a longer description is cut off.
constexpr int DESCRIPTION_HEIGHT = 54;
constexpr int BUTTON_HEIGHT = 44;

// In a sheet of its own: the window's sheet sets the size of every label.
void set_pixel_size(QWidget* widget, int pixels)
{
    widget->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixels));
}

QPushButton* card_button(const QString& text, const char* object_name, int width, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(object_name));
    button->setFixedSize(width, BUTTON_HEIGHT);
    return button;
}

}  // namespace

QString studio_welcome_description(const QString& kind)
{
    // The comparison is case-sensitive: "zip" finds its entry, while "ZIP" falls through to the
    // empty string.
    for (const WelcomeDescription& entry : WELCOME_DESCRIPTIONS) {
        if (kind == QLatin1String(entry.kind))
            return QString::fromUtf8(entry.text);
    }
    return {};
}

StudioWelcomePage::StudioWelcomePage(const QString& tool_name, const QString& description_text, bool dark,
                                     ui::BrandingArtwork& artwork, QWidget* parent)
    : QWidget(parent)
    , tool_name_(tool_name)
{
    const QString kind = ui::studio_kind_of_tool(tool_name);
    setObjectName(QStringLiteral("StudioWelcomePage"));
    setProperty("studioKind", kind);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("StudioWelcomeCard"));
    card->setFixedSize(WELCOME_CARD_WIDTH, WELCOME_CARD_HEIGHT);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(30, 22, 30, 24);
    column->setSpacing(10);

    // The builder is given no parent, so the card takes ownership right after the call.
    QWidget* header = ui::build_tool_welcome_header(tool_name, ui::studio_subtitle(kind), dark, artwork);
    header->setParent(card);
    // The title is found by its object name; a header without such a label simply keeps its own
    // sizes.
    if (auto* title = header->findChild<QLabel*>(QStringLiteral("WelcomeTitle")))
        set_pixel_size(title, TITLE_PIXELS);
    column->addWidget(header);

    auto* description = new QLabel(description_text, card);
    description->setObjectName(QStringLiteral("WelcomeDescription"));
    description->setFixedHeight(DESCRIPTION_HEIGHT);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    set_pixel_size(description, DESCRIPTION_PIXELS);
    column->addWidget(description);
    column->addSpacing(6);

    start_button_ = card_button(QStringLiteral("OK — Start Using"), "WelcomeStartButton", 260, card);
    close_button_ = card_button(QStringLiteral("CLOSE"), "WelcomeCloseButton", 140, card);
    close_button_->setToolTip(QStringLiteral("Close this welcome screen and return to the file pane."));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_button_);
    buttons->addWidget(close_button_);
    buttons->addStretch();
    column->addLayout(buttons);

    auto* across = new QHBoxLayout;
    across->addStretch();
    across->addWidget(card);
    across->addStretch();
    auto* page = new QVBoxLayout(this);
    page->addStretch();
    page->addLayout(across);
    page->addStretch();

    ui::apply_studio_font(this);
    // The font replaced the family only; the header's height follows it.
    header->setFixedHeight(header->sizeHint().height());
}

}  // namespace cvn
