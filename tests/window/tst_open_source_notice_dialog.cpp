// "Open-source components…": the dialog over the legal files this build
// gathered (a section for every library the program loads), over missing and
// undecodable files, opened from the Actions menu, and pictured in both themes.
#include "window/open_source_notice_dialog.h"

#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "window/look/window_style.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

using cvn::OpenSourceNoticeDialog;

namespace {

// Reads the titles in tab order, so comparing the list checks which tabs exist and also their
// sequence.
QStringList tab_titles(const OpenSourceNoticeDialog& dialog)
{
    QStringList titles;
    for (int i = 0; i < dialog.tabs()->count(); ++i)
        titles.append(dialog.tabs()->tabText(i));
    return titles;
}

// The page widget itself must be the text editor, not a container around it: the cast result is
// used without a null check. The index must be that of an existing tab.
QString tab_text(const OpenSourceNoticeDialog& dialog, int index)
{
    return qobject_cast<QPlainTextEdit*>(dialog.tabs()->widget(index))->toPlainText();
}

// Decodes as UTF-8. A file that can't be opened gives a null string, so comparing it with a tab
// that holds text fails rather than passing unnoticed.
QString file_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The libraries the program loads, as ldd resolves them, outside the build tree.
QStringList program_libraries()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(CVN_PROGRAM)});
    ldd.waitForFinished();
    QStringList libraries;
    // Takes the absolute path after the arrow: "libz.so.1 => /lib/libz.so.1 (0x7f00)" gives
    // "/lib/libz.so.1". Lines without an arrow, and "=> not found", have no such path and are
    // skipped.
    static const QRegularExpression resolved(QStringLiteral(R"(=>\s+(/\S+))"));
    for (const QString& line : QString::fromUtf8(ldd.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = resolved.match(line);
        // Libraries from the build tree are left out, as the notices list files by the package
        // they came from.
        if (match.hasMatch() && !match.captured(1).startsWith(QStringLiteral(CVN_BUILD_DIR)))
            libraries.append(QDir::cleanPath(match.captured(1)));
    }
    return libraries;
}

// The parent process uses this path to delete old pictures and to load the ones its child run has
// drawn.
QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

}  // namespace

// Builds the dialog over the gathered materials, then over a damaged folder made on the spot, and
// finally reaches it through the main window's menu. The picture test runs this same program again
// under a virtual display when it has no X display of its own.
class TestOpenSourceNoticeDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Compares the tabs with the files themselves, including licence texts under
    // /usr/share/common-licenses, so it needs a system that has those files and the ldd tool.
    void shows_what_the_build_gathered()
    {
        OpenSourceNoticeDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), "Open-source components — Corvane");
        QCOMPARE(dialog.minimumSize(), QSize(660, 500));
        const QString summary = dialog.findChild<QLabel*>()->text();
        QVERIFY(summary.startsWith("Corvane includes Qt 6."));
        QVERIFY(summary.contains("under the GNU Lesser General Public License version 3 (LGPLv3). "
                                 "You may exercise the rights granted by that license for covered components. "
                                 "The notices and full license terms shipped with this build are below."));
        QCOMPARE(tab_titles(dialog), QStringList({"Third-party notices", "LGPLv3", "GPLv3", "Source access"}));

        const QString notices = tab_text(dialog, 0);
        QCOMPARE(notices, file_text(cvn::legal_materials_root() + "/THIRD_PARTY_NOTICES.txt"));
        for (const char* source : {"qt6-base", "qt6-svg", "qt6-webengine", "curl", "openssl", "libsodium", "gmp",
                                   "qpdf", "libzip", "vips", "icu", "glibc", "gcc-12", "nlohmann-json3",
                                   "ttf-bitstream-vera"}) {
            // Matches a whole section heading: a rule of equals signs, the source name, one space,
            // a version without blanks, and another rule. The line break before the name keeps
            // "curl" from matching a heading such as "libcurl 8.0".
            const QRegularExpression section("\\n=+\\n" + QRegularExpression::escape(source) + " \\S+\\n=+\\n");
            QVERIFY2(section.match(notices).hasMatch(), source);
        }
        // Every library the program loads is listed under its package.
        const QStringList libraries = program_libraries();
        // Guards the loop below. If ldd failed, the list would be empty and the loop would pass
        // without checking a thing.
        QVERIFY(libraries.size() > 20);
        for (const QString& library : libraries)
            QVERIFY2(notices.contains("\n  " + library + "\n"), qPrintable(library));
        QVERIFY(notices.contains("--- /usr/share/doc/libqt6core6/copyright ---"));
        QVERIFY(notices.contains("Licence text: /usr/share/common-licenses/LGPL-3\n"));

        QCOMPARE(tab_text(dialog, 1), file_text("/usr/share/common-licenses/LGPL-3"));
        QCOMPARE(tab_text(dialog, 2), file_text("/usr/share/common-licenses/GPL-3"));
        QVERIFY(tab_text(dialog, 3).contains("\n  qt6-base 6."));

        for (int i = 0; i < dialog.tabs()->count(); ++i)
            QVERIFY(qobject_cast<QPlainTextEdit*>(dialog.tabs()->widget(i))->isReadOnly());
    }

    // Three kinds of damage in one folder: a notices file that does not decode, an LGPL text that
    // is absent, and a directory where the GPL text should be. The first three tabs must still
    // appear, each naming its file, while the "Source access" tab is left out.
    void missing_or_undecodable_files_are_told()
    {
        QTemporaryDir legal;
        QFile notices(legal.filePath("THIRD_PARTY_NOTICES.txt"));
        QVERIFY(notices.open(QIODevice::WriteOnly));
        // The bytes FF and FE can't occur in UTF-8, so the file opens and reads but its content is
        // not valid text.
        notices.write("libfoo \xff\xfe notice");
        notices.close();
        // mkpath makes a directory with the name of the licence file, so the path exists but can't
        // be read as a file.
        QDir().mkpath(legal.filePath("licenses/qt-license-texts/GPL-3.0-only.txt"));
        OpenSourceNoticeDialog dialog(nullptr, legal.path());
        QCOMPARE(tab_titles(dialog), QStringList({"Third-party notices", "LGPLv3", "GPLv3"}));
        QCOMPARE(tab_text(dialog, 0), "This legal material is unavailable in this build: THIRD_PARTY_NOTICES.txt");
        QCOMPARE(tab_text(dialog, 1), "This legal material is unavailable in this build: LGPL-3.0-only.txt");
        QCOMPARE(tab_text(dialog, 2), "This legal material is unavailable in this build: GPL-3.0-only.txt");
    }

    // Opens and closes the dialog twice through the menu action. The second round would find two
    // dialogs if the first were merely hidden on closing.
    void the_actions_menu_opens_a_new_dialog_each_time()
    {
        cvn::test::TestWindow window(cvn::test::gated_setup());
        window->show();
        QVERIFY(window->action_open_source->isEnabled());
        QList<QPointer<OpenSourceNoticeDialog>> opened;
        for (int round = 0; round < 2; ++round) {
            window->action_open_source->trigger();
            const QList<OpenSourceNoticeDialog*> dialogs = window->findChildren<OpenSourceNoticeDialog*>();
            // Exactly one child dialog: the one from the round before must be gone by now.
            QCOMPARE(dialogs.size(), 1);
            OpenSourceNoticeDialog* dialog = dialogs.first();
            QVERIFY(!opened.contains(dialog));
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QCOMPARE(tab_titles(*dialog).size(), 4);
            opened.append(dialog);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
            QVERIFY(!dialog->isVisible());
            // Closing hides the dialog at once, but its deletion may need the event loop. The
            // QPointer turns null when the object is destroyed, hence the retrying check.
            QTRY_VERIFY(opened.last().isNull());
        }
        QVERIFY(window.prompts().records().isEmpty());
    }

    // Has two roles. Without an X display it starts this one test again under a virtual display
    // and checks the files that run leaves; with a display it draws the pictures itself.
    void pictures_in_both_themes()
    {
        const QStringList names = {"open_source_notice_light", "open_source_notice_dark"};
        if (!cvn::test::on_x_display()) {
            // Old pictures go first, so that files from an earlier run can't satisfy the check
            // after the child has ended.
            for (const QString& name : names)
                QFile::remove(shot_path(name));
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display("pictures_in_both_themes");
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& name : names)
                QVERIFY2(!QImage(shot_path(name)).isNull(), qPrintable(name));
            return;
        }
        cvn::prepare_application(*qApp);
        for (const bool dark : {false, true}) {
            QWidget window;
            // The sheet is set on the parent, and the dialog takes it over as its child, the way
            // it gets its theme from a real window.
            window.setStyleSheet(cvn::window_stylesheet(dark, "ocean"));
            OpenSourceNoticeDialog dialog(&window);
            dialog.resize(760, 560);
            QVERIFY(!cvn::test::save_screenshot(dialog, names[dark ? 1 : 0]).isNull());
        }
    }
};

CVN_TEST_MAIN(TestOpenSourceNoticeDialog)
#include "tst_open_source_notice_dialog.moc"
