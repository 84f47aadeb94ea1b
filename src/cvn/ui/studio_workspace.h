// The upper part of a Studio that previews its work: the tool heading above a
// preview, on the workspace background the Studio's sheet gives
// "StudioWorkspace".
#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace cvn::ui {

struct StudioWorkspace {
    QWidget* widget = nullptr;
    // Holds the heading; the Studio adds its preview below it.
    QVBoxLayout* layout = nullptr;
};

StudioWorkspace studio_workspace(const QString& title, const QString& subtitle);

}  // namespace cvn::ui
