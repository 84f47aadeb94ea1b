// Opening a cloud file on a real X display: a double-click starts a 64 MiB
// preview download, the window is pictured while it runs and after it, and
// the copy reaches the system's own opener, xdg-open, as a file URL. The
// xdg-open found first on PATH here is a script that records what it got.
#include "app/wayfold_app.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// Proves the whole route from a double-click to the system opener. Without an X display the test
// only starts itself again in a child process and reports that run. The run with a display puts a
// fake opener first on PATH, fills a local S3 server with one large object and opens its folder in
// the right pane. After the double-click the checks follow the progress bar, the status text, the
// end of the worker and finally the file the fake opener wrote.
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;

// An xdg-open that writes its arguments, one per line, to `record`.
QString recording_opener(cvn::test::TempTree& tree, const QString& record)
{
    // The doubled backslash leaves \n for the shell's printf to expand, and arg() replaces %1 but
    // not %s. Because >> appends, a second launch would add another line and the URL comparison at
    // the end would fail.
    const QString script = tree.make_file("bin/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n")
                                                               .arg(record)
                                                               .toUtf8());
    // Without the execute bit, a PATH lookup would pass over the script and go on to a real
    // xdg-open.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder is returned, not the script, since PATH holds folders.
    return QFileInfo(script).path();
}

}  // namespace

class TestWayfoldOpenScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_double_click_downloads_and_hands_the_copy_to_xdg_open()
    {
        // The parent run ends in this branch; the child finds a display, skips it and does the
        // real work.
        if (!cvn::test::on_x_display()) {
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display(QStringLiteral("a_double_click_downloads_and_hands_the_copy_to_xdg_open"));
            QVERIFY2(run.ok, qPrintable(run.output));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::test::TempTree tools;
        const QString record = tools.path() + QStringLiteral("/opened.txt");
        qputenv("PATH", (recording_opener(tools, record) + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());

        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"team-share"});
        server.put("team-share", "designs/site-footage.mov", QByteArray(64 * 1024 * 1024, 'v'));
        WindowSetup setup;
        setup.account = server.settings();
        setup.system_opener = true;
        TestWindow window(setup);
        QVERIFY(cvn::test::open_folder(window, RIGHT, "team-share/designs"));
        window->resize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        // Long enough to be pictured half-way.
        server.own()->stall_body({.count = 100, .method = "GET"}, 3 * 1024 * 1024, 2500ms);

        QWidget* viewport = window->table(RIGHT)->viewport();
        const QPoint row = cvn::test::row_centre(*window, RIGHT, "site-footage.mov");
        QTest::mouseClick(viewport, Qt::LeftButton, {}, row);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, row);
        // A value above zero shows that the transfer has begun, so the status text, cancel button
        // and picture below belong to a running download.
        QTRY_VERIFY_WITH_TIMEOUT(window->operation_progress->value() > 0, 20000);
        QCOMPARE(window->status_label->text(), QStringLiteral("Downloading site-footage.mov for preview…"));
        QVERIFY(!window->btn_cancel_process->isHidden());
        QVERIFY(!cvn::test::save_screenshot(*window, "wayfold_open_downloading").isNull());

        QTRY_VERIFY_WITH_TIMEOUT(window->opener().workers().isEmpty(), 60000);
        QCOMPARE(window->status_label->text(), QStringLiteral("Opened site-footage.mov"));
        QVERIFY(!cvn::test::save_screenshot(*window, "wayfold_open_done").isNull());

        const QString copy = cvn::test::preview_copy_path("team-share/designs/site-footage.mov");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile opened(record);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QUrl(QString::fromUtf8(opened.readAll().trimmed())), QUrl::fromLocalFile(copy));
        // 64 MiB is 67,108,864 bytes, so a copy cut short by the stalls would fail here.
        QCOMPARE(QFileInfo(copy).size(), 64 * 1024 * 1024);
    }
};

CVN_TEST_MAIN(TestWayfoldOpenScreen)
#include "tst_wayfold_open_screen.moc"
