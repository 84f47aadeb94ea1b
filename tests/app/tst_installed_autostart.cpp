// A copy installed by `cmake --install` into a temporary prefix: laid out with
// its assets, legal files and the marker the build tree lacks, so its Auto
// Launch switch is on offer and writes an entry the desktop accepts.
#include "cvn/platform/windows_startup.h"
#include "support/fixtures/desktop_launch.h"
#include "support/fixtures/test_main.h"
#include "window/auto_launch_switch.h"
#include "window/open_source_notice_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

using cvn::platform::WindowsStartup;

namespace {

constexpr int INSTALL_TIMEOUT_MS = 300000;

QString desktop_entry_line(const QString& entry, const QString& key)
{
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

}  // namespace

class TestInstalledAutostart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_installed_copy_offers_auto_launch()
    {
        QTemporaryDir prefix;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(CVN_CMAKE_COMMAND, {"--install", CVN_BUILD_DIR, "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(INSTALL_TIMEOUT_MS));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QString folder = prefix.filePath("lib/corvane");
        const QString program = folder + "/corvane";
        QCOMPARE(QFileInfo(prefix.filePath("bin/corvane")).canonicalFilePath(), program);
        for (const char* shipped : {"corvane.installed", "assets/branding/cvn-app.png", "assets/fonts/Vera.ttf",
                                    "legal/third_party/THIRD_PARTY_NOTICES.txt", "legal/third_party/SOURCE_ACCESS.txt",
                                    "legal/third_party/licenses/qt-license-texts/LGPL-3.0-only.txt",
                                    "legal/third_party/licenses/qt-license-texts/GPL-3.0-only.txt"})
            QVERIFY2(QFileInfo(folder + u'/' + shipped).isFile(), shipped);
        QVERIFY(!QFileInfo::exists(QStringLiteral(CVN_BUILD_DIR "/corvane.installed")));
        // The installed program finds every library without the build tree.
        QProcess ldd;
        ldd.start("ldd", {program});
        QVERIFY(ldd.waitForFinished());
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(!libraries.contains("not found") && !libraries.contains(CVN_BUILD_DIR), libraries.constData());

        // The installed legal files fill every tab.
        cvn::OpenSourceNoticeDialog notice(nullptr, folder + "/legal/third_party");
        QCOMPARE(notice.tabs()->count(), 4);
        for (int i = 0; i < notice.tabs()->count(); ++i)
            QVERIFY(!qobject_cast<QPlainTextEdit*>(notice.tabs()->widget(i))->toPlainText().contains("unavailable"));

        // The build tree's program has no switch to offer; the installed one has.
        QCheckBox build_toggle;
        cvn::AutoLaunchSwitch build_switch(&build_toggle, nullptr,
                                           std::make_unique<WindowsStartup>(WindowsStartup::Options{
                                               .isolated = false, .executable = CVN_PROGRAM, .autostart_folder = {}}),
                                           {});
        QVERIFY(!build_toggle.isEnabled());

        QCheckBox toggle;
        QLabel caption;
        QStringList warnings;
        auto startup = std::make_unique<WindowsStartup>(
            WindowsStartup::Options{.isolated = false, .executable = program, .autostart_folder = {}});
        const QString entry = startup->entry_path();
        QCOMPARE(entry, qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/corvane.desktop");
        cvn::AutoLaunchSwitch auto_launch(&toggle, &caption, std::move(startup),
                                          [&](const QString&, const QString& text) { warnings.append(text); });
        QVERIFY(toggle.isEnabled());
        QVERIFY(!toggle.isChecked());
        toggle.click();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
        QVERIFY(toggle.isChecked());
        QCOMPARE(desktop_entry_line(entry, "Exec"), program);
        QVERIFY(QFileInfo(desktop_entry_line(entry, "Icon")).isFile());
        const QString problems = cvn::test::desktop_file_problems(entry);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QVERIFY(auto_launch.backend().enabled());

        toggle.click();
        QVERIFY(!toggle.isChecked());
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(warnings.isEmpty());
    }
};

CVN_TEST_MAIN(TestInstalledAutostart)
#include "tst_installed_autostart.moc"
