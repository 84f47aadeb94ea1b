/*
 * Loads one font file lazily and puts its family on a widget, then widens the square buttons whose
 * text would no longer fit. The file name must be set before studio_font() is first called,
 * because the font object copies it then.
 */
#include "cvn/ui/studio_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace cvn::ui {
namespace {

// Room beside the text of a square button: its padding and border.
constexpr int SQUARE_TEXT_ROOM = 20;

QString& configured_font_file()
{
    static QString file;
    return file;
}

// The advance of the widest line of a button's text, where "&&" shows as "&".
int widest_line(const QPushButton& button)
{
    const QFontMetrics metrics(button.font());
    int widest = 0;
    for (QString line : button.text().split(QLatin1Char('\n'))) {
        line.replace(QStringLiteral("&&"), QStringLiteral("&"));
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

}  // namespace

StudioFont::StudioFont(QString font_file) : font_file_(std::move(font_file)) {}

const QString& StudioFont::family()
{
    // Counted before the load, so a file that fails is not tried again. A failed load gives an id
    // without families, and family_ then stays empty.
    if (registrations_ == 0) {
        registrations_ = 1;
        const int id = QFontDatabase::addApplicationFont(font_file_);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family_ = families.first();
    }
    return family_;
}

void set_studio_font_file(const QString& font_file)
{
    configured_font_file() = font_file;
}

StudioFont& studio_font()
{
    static StudioFont font(configured_font_file());
    return font;
}

void apply_studio_font(QWidget* widget, StudioFont& font)
{
    const QString& family = font.family();
    if (family.isEmpty())
        return;
    // Starting from the widget's own font changes the family alone. It is set before the loop
    // because buttons that inherit the font must be measured in the new one.
    QFont widget_font = widget->font();
    widget_font.setFamily(family);
    widget->setFont(widget_font);
    for (QPushButton* button : widget->findChildren<QPushButton*>()) {
        if (!button->property("studioSquare").toBool())
            continue;
        // A button never sized yet has only Qt's placeholder width.
        const int current = button->testAttribute(Qt::WA_Resized) ? button->width() : button->minimumWidth();
        button->setFixedWidth(std::max(current, widest_line(*button) + SQUARE_TEXT_ROOM));
    }
}

void apply_studio_font(QWidget* widget)
{
    apply_studio_font(widget, studio_font());
}

}  // namespace cvn::ui
