// "Open-source components…": the notices and licence texts shipped with this
// build, one tab each.
#pragma once

#include <QDialog>
#include <QString>

class QTabWidget;

namespace cvn {

class OpenSourceNoticeDialog : public QDialog {
    Q_OBJECT

public:
    // Reads the files of `folder` (empty: legal_materials_root()) at once. A
    // file that cannot be read or is not UTF-8 shows the unavailable text in
    // its tab; without SOURCE_ACCESS.txt that tab is left out.
    explicit OpenSourceNoticeDialog(QWidget* parent, const QString& folder = {});

    QTabWidget* tabs() const { return tabs_; }

    // The opening sentences above the tabs.
    static QString summary();

private:
    QTabWidget* tabs_ = nullptr;
};

}  // namespace cvn
