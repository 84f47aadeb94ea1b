/*
 * Builds a dialog that reads its legal texts from disk while the constructor runs. One table fixes
 * the order, titles and relative paths of the tabs, and each file passes through a strict UTF-8
 * read into a read-only view. A required file that cannot be read still gets its tab, with a
 * substitute text, so a gap stays visible.
 */
#include "window/open_source_notice_dialog.h"

#include "cvn/asset_utils.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVBoxLayout>

namespace cvn {
namespace {

struct LegalTab {
    const char* title;
    const char* file;  // below the legal folder
    bool optional;     // the tab exists only when the file does
};

constexpr LegalTab LEGAL_TABS[] = {
    {"Third-party notices", "THIRD_PARTY_NOTICES.txt", false},
    {"LGPLv3", "licenses/qt-license-texts/LGPL-3.0-only.txt", false},
    {"GPLv3", "licenses/qt-license-texts/GPL-3.0-only.txt", false},
    {"Source access", "SOURCE_ACCESS.txt", true},
};

QString legal_text(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            // Malformed bytes do not stop the decoder, it only records them, so hasError() has to
            // be asked after decoding. A failed open, read or decode ends at the substitute text
            // below.
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    return QStringLiteral("This legal material is unavailable in this build: %1").arg(QFileInfo(path).fileName());
}

QPlainTextEdit* text_view(const QString& text, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    return view;
}

}  // namespace

QString OpenSourceNoticeDialog::summary()
{
    // qVersion() tells the Qt version loaded at run time, which can differ from the one compiled
    // against.
    return QStringLiteral(
               "Corvane includes Qt %1 (Qt Core, Qt GUI, Qt Widgets, Qt SVG, Qt PDF and Qt PDF Widgets), which it uses "
               "directly from C++, under the GNU Lesser General Public License version 3 (LGPLv3). You may exercise "
               "the rights granted by that license for covered components. The notices and full license terms "
               "shipped with this build are below.")
        .arg(QLatin1String(qVersion()));
}

OpenSourceNoticeDialog::OpenSourceNoticeDialog(QWidget* parent, const QString& folder) : QDialog(parent)
{
    // The window's style sheet gives the text views its theme by this name.
    setObjectName(QStringLiteral("OpenSourceNoticeDialog"));
    setWindowTitle(QStringLiteral("Open-source components — Corvane"));
    setMinimumSize(660, 500);
    const QString root = folder.isEmpty() ? legal_materials_root() : folder;

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(summary(), this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);

    tabs_ = new QTabWidget(this);
    for (const LegalTab& tab : LEGAL_TABS) {
        const QString path = root + u'/' + QLatin1String(tab.file);
        // Only absence drops an optional tab. A file that exists but cannot be read is still
        // added, with the substitute text.
        if (tab.optional && !QFileInfo::exists(path))
            continue;
        tabs_->addTab(text_view(legal_text(path), tabs_), QLatin1String(tab.title));
    }
    layout->addWidget(tabs_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in Qt, so a click on it arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace cvn
