// The typeface every Studio is drawn in, taken from a font file registered
// with Qt on first use, and the widening of square buttons it needs.
#pragma once

#include <QString>

class QWidget;

namespace cvn::ui {

// One font file, registered with the application's font database on the first
// call of family() and never again, also when the file failed to load.
class StudioFont {
public:
    explicit StudioFont(QString font_file);
    StudioFont(const StudioFont&) = delete;
    StudioFont& operator=(const StudioFont&) = delete;

    // The first family the database reports for the file; empty when it did
    // not load.
    const QString& family();
    // How often the file was handed to the font database: 0 or 1.
    int registrations() const { return registrations_; }

private:
    QString font_file_;
    QString family_;
    int registrations_ = 0;
};

// Names the file of the process's Studio font; the entry point calls it with
// the shipped "assets/fonts/Vera.ttf" before any Studio is built. Calls after
// the font's first use change nothing.
void set_studio_font_file(const QString& font_file);
// The process's Studio font.
StudioFont& studio_font();

// With a family: `widget` takes it (its size stays) and every descendant push
// button with `studioSquare` true grows to fit its widest text line plus 20 px.
// Without one nothing changes.
void apply_studio_font(QWidget* widget, StudioFont& font);
void apply_studio_font(QWidget* widget);

}  // namespace cvn::ui
