// The autostart entry as the desktop reads it: written for programs in awkward
// folders and started by `gio launch` with exactly the expected arguments,
// valid for `desktop-file-validate`, read back as on or off, refused for paths
// the desktop would not start, and the isolated form's start-up profile.
#include "cvn/platform/windows_startup.h"

#include "cvn/platform/startup_profile.h"
#include "support/fixtures/desktop_launch.h"
#include "support/fixtures/file_modes.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using cvn::platform::AutoLaunchError;
using cvn::platform::WindowsStartup;

namespace {

// The stand-in program "installed" in `folder` below a temporary root: beside
// it the marker of an installed copy, and an autostart folder of its own.
struct InstalledStandIn {
    // Builds the whole installation on disk before creating the WindowsStartup that refers to it.
    // Passing false for `marked` leaves out the marker, which makes the copy count as not
    // installed.
    explicit InstalledStandIn(const QString& folder, bool isolated = false, bool marked = true)
    {
        const QString place = root.filePath(folder);
        QDir().mkpath(place);
        program = place + QStringLiteral("/corvane");
        // QFile::copy() reports failure only by its result. Without the program no later check
        // would mean anything, so the run ends here.
        if (!QFile::copy(cvn::test::argument_logger_program(), program))
            qFatal("cannot copy the stand-in program to %s", qPrintable(program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (marked) {
            QFile marker(place + u'/' + QLatin1String(cvn::platform::INSTALLED_MARKER));
            if (!marker.open(QIODevice::WriteOnly))
                qFatal("cannot write the marker");
        }
        // The autostart folder lies below the temporary root, so the user's own entries are never
        // touched. It is not created here: set_enabled(true) has to manage without it.
        startup = std::make_unique<WindowsStartup>(WindowsStartup::Options{
            .isolated = isolated, .executable = program, .autostart_folder = root.filePath("autostart")});
    }
    // Gives empty bytes when the entry is missing or cannot be opened, so a check on its content
    // fails instead of stopping the run.
    QByteArray entry() const
    {
        QFile file(startup->entry_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed QVERIFY returns from this helper only; the calling test goes on, though it is
    // already marked as failed.
    void write_entry(const QByteArray& bytes) const
    {
        QDir().mkpath(root.filePath("autostart"));
        QFile file(startup->entry_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Members are destroyed in reverse order, so `startup` is gone before the temporary tree is
    // removed.
    QTemporaryDir root;
    QString program;
    std::unique_ptr<WindowsStartup> startup;
};

// Turns a refusal into its message so that it can be compared. A call that succeeds gives a
// placeholder text, and exceptions of other types pass through and fail the test.
QString refusal_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutoLaunchError& error) {
        return error.message();
    }
    return QStringLiteral("(no refusal)");
}

}  // namespace

class TestWindowsStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gio_starts_the_entry_with_exact_arguments_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("isolated");
        // Most of these names hold characters that are special in a quoted Exec value or in a key
        // file. The last path has 150 + 1 + 150 = 301 characters and is split in two because a
        // single file name on common Linux file systems ends at 255 bytes.
        const QList<std::pair<const char*, QString>> folders = {
            {"plain", QStringLiteral("opt/corvane")},
            {"blank", QStringLiteral("Program Files/Corvane")},
            {"double quote", QStringLiteral("say \"hi\"")},
            {"backtick", QStringLiteral("run `id`")},
            {"dollar", QStringLiteral("$HOME and ${PATH}")},
            {"backslash", QStringLiteral("back\\slash\\")},
            {"all at once", QStringLiteral("a b\"c`d$e\\f ü ' ; & ~")},
            // Windows' 260-character command limit has no counterpart here.
            {"past 260 characters", QString(150, u'a') + u'/' + QString(150, u'b')},
        };
        for (const auto& [name, folder] : folders) {
            QTest::addRow("%s", name) << folder << false;
            QTest::addRow("%s, isolated", name) << folder << true;
        }
    }

    // Follows one entry through its life: off, turned on, validated, launched for real, turned
    // off. The launched program is the argument logger, so the comparison covers what arrives
    // after all unquoting, not just the text of the Exec line.
    void gio_starts_the_entry_with_exact_arguments()
    {
        QFETCH(QString, folder);
        QFETCH(bool, isolated);
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", "/home/ann/local");
        InstalledStandIn installed(folder, isolated);
        QVERIFY(installed.startup->supported());
        QVERIFY(!installed.startup->enabled());

        installed.startup->set_enabled(true);
        QVERIFY(installed.startup->enabled());
        QCOMPARE(QFileInfo(installed.startup->entry_path()).fileName(),
                 isolated ? "corvane-isolated-development.desktop" : "corvane.desktop");
        QVERIFY(installed.entry().contains(isolated ? "\nName=Corvane Isolated Development\n" : "\nName=Corvane\n"));
        QString icon = QFileInfo(installed.program).absolutePath() + "/assets/branding/cvn-app.png";
        QVERIFY(installed.entry().contains("\nIcon=" + icon.replace("\\", "\\\\").toUtf8() + "\n"));
        const QString problems = cvn::test::desktop_file_problems(installed.startup->entry_path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems + "\n" + installed.entry()));

        QString failure;
        // An empty optional means the launch gave no arguments; the reason is then in `failure`.
        const std::optional<QStringList> arguments = cvn::test::launched_arguments(installed.startup->entry_path(), &failure);
        QVERIFY2(arguments, qPrintable(failure + "\n" + installed.entry()));
        QStringList expected{installed.program};
        if (isolated)
            expected << "--startup-profile";
        QCOMPARE(*arguments, expected);

        installed.startup->set_enabled(false);
        QVERIFY(!QFileInfo::exists(installed.startup->entry_path()));
        QVERIFY(!installed.startup->enabled());
        // Turning off an entry that is already gone must succeed quietly; an exception here would
        // fail the test.
        installed.startup->set_enabled(false);
    }

    void refuses_paths_the_desktop_would_not_start_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("percent") << "100% corvane";
        QTest::newRow("field code") << "x/%f";
        QTest::newRow("newline") << "two\nlines";
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("escape") << "a\x1b[31m";
        QTest::newRow("delete") << "a\x7f";
    }

    void refuses_paths_the_desktop_would_not_start()
    {
        QFETCH(QString, folder);
        for (const bool isolated : {false, true}) {
            InstalledStandIn installed(folder, isolated);
            const QString expected =
                "Start at login needs a program path without \"%\" or control characters: " + installed.program;
            // command() and set_enabled(true) must refuse with the same text, and the checks after
            // them show that the refusal leaves neither an entry nor a profile behind.
            QCOMPARE(refusal_of([&] { installed.startup->command(); }), expected);
            QCOMPARE(refusal_of([&] { installed.startup->set_enabled(true); }), expected);
            QVERIFY(!QFileInfo::exists(installed.startup->entry_path()));
            QVERIFY(!QFileInfo::exists(cvn::platform::profile_file(installed.program)));
        }
    }

    void reads_the_entry_as_the_desktop_does_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("enabled");
        // Rows add their lines at the end, so a key belongs to the [Desktop Entry] group unless
        // the row opens another group first.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=/opt/corvane/corvane\n";
        QTest::newRow("ours") << head << true;
        QTest::newRow("hidden") << head + "Hidden=true\n" << false;
        QTest::newRow("hidden, spaced") << head + "Hidden = true\n" << false;
        QTest::newRow("not hidden") << head + "Hidden=false\n" << true;
        QTest::newRow("turned off by the desktop") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=Corvane\n") << false;
        QTest::newRow("empty Exec") << QByteArray("[Desktop Entry]\nExec=\n") << false;
        QTest::newRow("Exec outside the group") << QByteArray("[Other]\nExec=/bin/true\n") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }

    void reads_the_entry_as_the_desktop_does()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        InstalledStandIn installed(QStringLiteral("opt"));
        installed.write_entry(entry);
        QCOMPARE(installed.startup->enabled(), enabled);
        // Turning on writes our entry over whatever was there.
        installed.startup->set_enabled(true);
        QVERIFY(installed.startup->enabled());
        // Leftover keys would show here: a surviving Hidden=true would keep the entry off.
        QVERIFY(!installed.entry().contains("Hidden"));
    }

    // A missing entry reads as off, but one that exists and cannot be read must throw, so that the
    // two are not confused.
    void an_entry_that_cannot_be_read_is_an_error()
    {
        InstalledStandIn installed(QStringLiteral("opt"));
        // Creates a folder at the path of the entry file itself.
        QDir().mkpath(installed.startup->entry_path());
        QCOMPARE(refusal_of([&] { installed.startup->enabled(); }),
                 "Is a directory: '" + installed.startup->entry_path() + "'");
        // mkfifo() fails if the path exists, so the folder has to go first. The autostart folder
        // above it stays and takes the pipe.
        QDir(installed.startup->entry_path()).removeRecursively();
        // A pipe in its place must not hold the start.
        QVERIFY(::mkfifo(QFile::encodeName(installed.startup->entry_path()).constData(), 0600) == 0);
        // A plain blocking open of a pipe for reading waits for a writer, and there is none here,
        // so the test would hang. Only the path is expected in the message.
        QVERIFY(refusal_of([&] { installed.startup->enabled(); }).contains(installed.startup->entry_path()));
    }

    void a_copy_without_the_marker_offers_nothing()
    {
        InstalledStandIn installed(QStringLiteral("build tree"), false, false);
        QVERIFY(!installed.startup->supported());
        // This entry would count as on for an installed copy. Without the marker it reads as off,
        // and the refused set_enabled(true) must leave its bytes as they were.
        installed.write_entry("[Desktop Entry]\nExec=/opt/corvane/corvane\n");
        QVERIFY(!installed.startup->enabled());
        QCOMPARE(refusal_of([&] { installed.startup->set_enabled(true); }),
                 "Start at login is available in the installed build.");
        QVERIFY(installed.entry().startsWith("[Desktop Entry]\nExec=/opt"));
        // The running test program is no installed copy either.
        QVERIFY(!WindowsStartup().supported());
        QCOMPARE(WindowsStartup().executable(), QFileInfo("/proc/self/exe").symLinkTarget());
    }

    void the_isolated_form_records_the_folder_variables()
    {
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", QStringLiteral("/home/ann/Müller"));
        // The profile is compared as a whole below, so an inherited value must not be able to add
        // to it.
        environment.unset("CVN_PREFERENCES_PATH");
        InstalledStandIn installed(QStringLiteral("opt"), true);
        QVERIFY(installed.startup->command().endsWith(" --startup-profile"));
        installed.startup->set_enabled(true);
        const QString profile = cvn::platform::profile_file(installed.program);
        QFile file(profile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(R"({"LOCALAPPDATA": "/home/ann/M\u00fcller"})"));
        QCOMPARE(cvn::test::mode_of(profile), mode_t(0600));

        // Turning off removes both files, the profile as well as the entry, and may be repeated.
        installed.startup->set_enabled(false);
        QVERIFY(!QFileInfo::exists(profile));
        QVERIFY(!QFileInfo::exists(installed.startup->entry_path()));
        installed.startup->set_enabled(false);

        // The plain form writes no profile.
        InstalledStandIn plain(QStringLiteral("opt"));
        plain.startup->set_enabled(true);
        QVERIFY(!QFileInfo::exists(cvn::platform::profile_file(plain.program)));
    }
};

CVN_TEST_MAIN(TestWindowsStartup)
#include "tst_windows_startup.moc"
