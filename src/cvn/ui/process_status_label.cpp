#include "cvn/ui/process_status_label.h"

namespace cvn::ui {
namespace {

constexpr int STATUS_HEIGHT_PX = 38;

}  // namespace

ProcessStatusLabel::ProcessStatusLabel(QWidget* parent) : QLabel(QStringLiteral("Ready"), parent)
{
    // Messages carry file and location names.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFixedHeight(STATUS_HEIGHT_PX);
    set_processing(false);
}

void ProcessStatusLabel::set_processing(bool processing)
{
    // background, text, border
    const char* const colours[2][3] = {{"#19804e", "#ffffff", "#105c36"},
                                       {"#ed982f", "#302008", "#a85c0b"}};
    const auto& [background, text, border] = colours[processing ? 1 : 0];
    setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 7px; padding: 3px 10px; "
                                 "background: %2; color: %3; }")
                      .arg(QLatin1String(border), QLatin1String(background), QLatin1String(text)));
}

}  // namespace cvn::ui
