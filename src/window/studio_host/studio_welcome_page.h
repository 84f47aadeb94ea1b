// The branded card a launcher shows in the right pane before its Studio:
// the tool's header, what the tool does, and a button to start it or to go
// back to the file pane. The window decides what the buttons do.
#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace cvn {

namespace ui {
class BrandingArtwork;
}

inline constexpr int WELCOME_CARD_WIDTH = 620;
inline constexpr int WELCOME_CARD_HEIGHT = 540;

// What the card of a Studio kind says the tool does; empty for a kind that is none.
QString studio_welcome_description(const QString& kind);

class StudioWelcomePage : public QWidget {
    Q_OBJECT

public:
    // Named `StudioWelcomePage` with `studioKind` = the tool's kind; `dark`
    // picks the header's variant.
    StudioWelcomePage(const QString& tool_name, const QString& description, bool dark, ui::BrandingArtwork& artwork,
                      QWidget* parent = nullptr);

    const QString& tool_name() const { return tool_name_; }
    QPushButton* start_button() const { return start_button_; }
    QPushButton* close_button() const { return close_button_; }

private:
    const QString tool_name_;
    QPushButton* start_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

}  // namespace cvn
