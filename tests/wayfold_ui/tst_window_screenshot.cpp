// The window as a user sees it: built on a virtual X display at its start size,
// filled as a listing fills it, and saved as a picture in the build tree
// ("tests/screenshots/window_light.png") for a person to look at.
#include "support/test_main.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/process_status_label.h"
#include "wayfold_ui.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidgetItem>

namespace {

// Covers the whole child run: starting the X server, building the window and saving the picture.
constexpr int CHILD_TIMEOUT_MS = 120000;

// Derived from the folder of the executable, so the parent and the child it starts, which are the
// same program, arrive at the same file.
QString screenshot_path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/window_light.png");
}

// One listing row as literal text. The name may hold any UTF-8; the other texts are read as
// Latin-1.
struct Row {
    const char* name;
    bool folder;
    const char* created;
    const char* modified;
    const char* type;
    const char* size;
};

// Appends to the table and leaves rows already there in place.
void fill(cvn::ui::DraggableTableWidget* table, const QList<Row>& rows)
{
    for (const Row& row : rows) {
        // The row count before the insert is the index of the new row: with two rows present, the
        // third goes in at 2.
        const int at = table->rowCount();
        table->insertRow(at);
        const QString icon = row.folder ? QStringLiteral("📁 ") : QStringLiteral("📄 ");
        const QStringList cells{icon + QString::fromUtf8(row.name), QLatin1String(row.created),
                                QLatin1String(row.modified), QLatin1String(row.type),
                                QLatin1String(row.size), QString()};
        // The table takes ownership of each item. The sixth cell gets an item with no text.
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(at, column, new QTableWidgetItem(cells[column]));
    }
}

// What a listing of both panes leaves on screen.
void show_listings(cvn::WayfoldUI& window)
{
    window.lbl_local_path->setText(QStringLiteral("💻 Local: /home/ann/Projects/Corvane/reports/2026/quarterly-summaries"));
    fill(window.local_list, {
        {"Archive", true, "2026-01-04 09:12:40", "2026-02-11 17:03:05", "Folder", "-"},
        {"Invoices", true, "2025-11-20 08:00:13", "2026-03-01 10:45:59", "Folder", "-"},
        {"budget-2026.xlsx", false, "2026-01-15 11:20:00", "2026-03-02 16:18:44", "Spreadsheet", "48.2 KB"},
        {"cover photo.png", false, "2026-02-01 13:05:27", "2026-02-01 13:05:27", "PNG image", "2.4 MB"},
        {"notes.txt", false, "2026-03-03 07:59:02", "2026-03-03 08:14:36", "Plain text document", "1.1 KB"},
    });
    window.lbl_cloud_path->setText(QStringLiteral("☁ Halvorn (live): /team-share/designs"));
    fill(window.cloud_list, {
        {"Logos", true, "-", "-", "Folder", "-"},
        {"brochure-final.pdf", false, "2026-02-20 15:30:00", "2026-02-21 09:02:17", "PDF document", "3.8 MB"},
    });
    window.status_label->setText(QStringLiteral("5 items in '/home/ann/Projects/Corvane/reports/2026/quarterly-summaries'"));
    // The user has clicked a file in the left pane.
    window.local_list->selectRow(2);
    // The row selected above is "budget-2026.xlsx", inserted third. The active mark is set by hand
    // because no real click takes place.
    window.pane_frames.value(QStringLiteral("left"))->set_feedback("paneActive", true);
}

}  // namespace

class TestWindowScreenshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs in two processes. On any platform other than xcb the test only starts itself again
    // under a virtual display; the child then passes this check and takes the picture.
    void light_window_at_start_size()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            run_again_under_virtual_display();
            return;
        }
        cvn::WayfoldUI window;
        show_listings(window);
        window.show();
        // Before the window is exposed there is nothing of it on the screen to grab.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives painting that follows the first exposure time to reach the screen.
        QTest::qWait(300);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        QCOMPARE(shot.size(), QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT));
        // QPixmap::save() does not create folders, so the path is made first.
        QVERIFY(QDir().mkpath(QFileInfo(screenshot_path()).path()));
        QVERIFY2(shot.save(screenshot_path()), qPrintable(screenshot_path()));
    }

private:
    void run_again_under_virtual_display()
    {
        const QString xvfb_run = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        // A failed check returns from this helper only; the caller returns straight after it, so
        // nothing else runs.
        QVERIFY2(!xvfb_run.isEmpty(), "xvfb-run is missing (package xvfb)");
        // A picture from an earlier run would otherwise satisfy the size check at the end even if
        // the child saved none.
        QFile::remove(screenshot_path());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This sends the child down the other branch of the platform check. Without it the child
        // could start yet another child.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // libxkbcommon-x11 hands strndup buffers that are not NUL-terminated, with
        // their length: correct, but the strict string check reports it.
        QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        // If the option is not set, nothing is replaced and the value is passed on as it was.
        sanitizer.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer);
        child.setProcessEnvironment(environment);
        // Brings the error stream into readAll() too, so a failure report holds everything the
        // child printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // "-a" picks a free display number, "-s" passes the screen size to the server, and the
        // last argument limits the child to this one test.
        child.start(xvfb_run, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                               QCoreApplication::applicationFilePath(), QStringLiteral("light_window_at_start_size")});
        QVERIFY2(child.waitForFinished(CHILD_TIMEOUT_MS), "the run under Xvfb did not finish");
        const QByteArray output = child.readAll();
        // The exit code means something only after a normal exit, so a crash is tested for first.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // The file is the only result the child hands back. A missing or unreadable picture loads
        // as a null image of size 0 x 0 and fails the comparison.
        const QImage saved(screenshot_path());
        QCOMPARE(saved.size(), QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT));
    }
};

CVN_TEST_MAIN(TestWindowScreenshot)
#include "tst_window_screenshot.moc"
