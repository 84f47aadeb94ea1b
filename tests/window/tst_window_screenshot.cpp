// The real main window as a user sees it: built on a virtual X display at its
// start size in light mode, the left pane on a user-added folder and the right
// pane inside a bucket of the live cloud (s3rver), both listed by their
// workers. The picture goes to the build tree
// ("screenshots/wayfold_window_light.png") for a person to look at, the same
// window in dark mode beside it; a further picture shows the right pane on the
// offline backup.
#include "app/wayfold_app.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/toggle_switch.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/s3/cloud_account_server.h"
#include "window/panes/pane_rows.h"

#include <QFile>
#include <QImage>

using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

const QString SHOT_NAME = QStringLiteral("wayfold_window_light");
const QString DARK_SHOT_NAME = QStringLiteral("wayfold_window_dark");
const QString OFFLINE_SHOT_NAME = QStringLiteral("wayfold_window_offline");
const QString CJK_SHOT_NAME = QStringLiteral("wayfold_window_cjk_names");
constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Runs the calling test function again on a virtual display; true when this
// process is that run and should go on to take the picture.
bool on_virtual_display(const char* function, const QString& name)
{
    if (cvn::test::on_x_display()) {
        cvn::prepare_application(*qApp);
        return true;
    }
    QFile::remove(shot_path(name));
    const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QLatin1String(function));
    if (!run.ok)
        QTest::qFail(qPrintable(run.output), __FILE__, __LINE__);
    else if (QImage(shot_path(name)).size() != QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT))
        QTest::qFail("the picture is missing or has another size", __FILE__, __LINE__);
    return false;
}

// A file with a fixed modification time, so the picture shows the same dates every run.
void make_file(cvn::test::TempTree& tree, const QString& relative, qint64 size, const QString& modified)
{
    QFile file(tree.make_file(relative, QByteArray(size, 'x')));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::fromString(modified, Qt::ISODate), QFileDevice::FileModificationTime));
}

// Both panes listed on fixtures, a file selected in the active left pane,
// the theme switched as asked; the picture is saved as `name`.
void shoot_listed_window(bool dark, const QString& name)
{
    cvn::test::TempTree projects;
    projects.make_folder("quarterly-summaries/Archive");
    projects.make_folder("quarterly-summaries/Invoices");
    make_file(projects, "quarterly-summaries/budget-2026.xlsx", 49357, "2026-03-02T16:18:44");
    make_file(projects, "quarterly-summaries/cover photo.png", 2516582, "2026-02-01T13:05:27");
    make_file(projects, "quarterly-summaries/notes.txt", 1126, "2026-03-03T08:14:36");
    make_file(projects, "quarterly-summaries/summary Q1.pdf", 388219, "2026-04-07T09:30:00");
    const cvn::ManualLocation fixture{"Projects", projects.path()};

    const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"team-share", "archive-2025"});
    server.put("team-share", "designs/Logos/", {});
    server.put("team-share", "designs/brochure-final.pdf", QByteArray(3984588, 'p'));
    server.put("team-share", "designs/palette.txt", "ocean #159fc4");

    WindowSetup setup;
    setup.manual_locations = {fixture};
    setup.account = server.settings();
    TestWindow window(setup);
    QVERIFY(window.settle());

    // The right pane first, so that the status line ends with the left pane's count.
    window->pane(RIGHT).state().path = "team-share/designs";
    window->refresh_pane(RIGHT);
    QVERIFY(window.settle());
    window->switch_location(LEFT, cvn::test::manual_id(fixture));
    window->pane(LEFT).state().path = "quarterly-summaries";
    window->refresh_pane(LEFT);
    QVERIFY(window.settle());
    QCOMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 6);
    QCOMPARE(window->pane(cvn::PaneId::Right).table()->rowCount(), 3);
    // The system's type names arrive from their own thread.
    QTRY_COMPARE(window->pane(cvn::PaneId::Left).table()->item(2, 3)->text() != QStringLiteral("XLSX File"), true);

    // The user has clicked a file in the left pane.
    window->pane(cvn::PaneId::Left).table()->selectRow(3);
    window->set_active_pane(LEFT);
    if (dark)
        window->btn_darkmode->click();
    QCOMPARE(window->dark_mode, dark);

    const QImage shot = cvn::test::save_screenshot(*window, name);
    QCOMPARE(shot.size(), QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT));
    window->hide();
}

}  // namespace

class TestWindowScreenshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void light_window_at_start_size()
    {
        if (on_virtual_display("light_window_at_start_size", SHOT_NAME))
            shoot_listed_window(false, SHOT_NAME);
    }

    // The same window after the Dark Mode switch.
    void dark_window_at_start_size()
    {
        if (on_virtual_display("dark_window_at_start_size", DARK_SHOT_NAME))
            shoot_listed_window(true, DARK_SHOT_NAME);
    }

    // The right pane on the offline backup of an unreachable cloud.
    void offline_backup_in_the_right_pane()
    {
        if (!on_virtual_display("offline_backup_in_the_right_pane", OFFLINE_SHOT_NAME))
            return;
        cvn::test::TempTree backup;
        make_file(backup, "team-share/designs/brochure-final.pdf", 3984588, "2026-02-21T09:02:17");
        make_file(backup, "team-share/designs/palette.txt", 13, "2026-01-10T12:00:00");
        cvn::test::TempTree home;
        home.make_folder("Downloads");
        make_file(home, "travel-plan.odt", 23870, "2026-03-18T19:45:00");
        const cvn::ManualLocation fixture{"Home", home.path()};
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        setup.offline_backup_root = backup.path();
        setup.manual_locations = {fixture};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id(fixture));
        QVERIFY(window.settle());
        window->set_location(RIGHT, window->locations().get("cloud"));
        window->pane(RIGHT).state().path = "team-share/designs";
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Right).table()->rowCount(), 2);
        window->set_active_pane(RIGHT);

        const QImage shot = cvn::test::save_screenshot(*window, OFFLINE_SHOT_NAME);
        QCOMPARE(shot.size(), QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT));
        window->hide();
    }

    // Chinese, Japanese and Korean names are drawn with real glyphs: each
    // name's cell differs from a cell of as many characters no font has,
    // which every font draws as the same box.
    void cjk_names_show_real_glyphs()
    {
        if (!on_virtual_display("cjk_names_show_real_glyphs", CJK_SHOT_NAME))
            return;
        // Unassigned code points: no font has them, so they take the box glyph.
        const QString unknown = QString::fromUcs4(U"\u0378\u0378\u0378");
        const QStringList names{QStringLiteral("报告书.txt"), QStringLiteral("会議録.txt"),
                                QStringLiteral("회의록.txt"), unknown + QStringLiteral(".txt")};
        cvn::test::TempTree folder;
        for (const QString& name : names)
            make_file(folder, name, 100, "2026-03-02T16:18:44");
        const cvn::ManualLocation fixture{"Names", folder.path()};
        WindowSetup setup;
        setup.manual_locations = {fixture};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id(fixture));
        QVERIFY(window.settle());
        cvn::ui::DraggableTableWidget* table = window->pane(LEFT).table();
        QCOMPARE(table->rowCount(), names.size());

        const QImage shot = cvn::test::save_screenshot(*window, CJK_SHOT_NAME);
        QCOMPARE(shot.size(), QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT));
        const QImage drawn = table->viewport()->grab().toImage();
        const auto cell_of = [&](const QString& name) {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 0)->data(cvn::NAME_ROLE).toString() == name)
                    return drawn.copy(table->visualItemRect(table->item(row, 0)));
            }
            return QImage();
        };
        // The cell up to the end of its three characters, the narrower of the
        // two measures (boxes would measure the same): the ".txt" is left out.
        const QFontMetrics metrics = table->fontMetrics();
        const int cell_padding_px = 4;
        const auto glyphs = [&](const QString& name) {
            const int shown = std::min(metrics.horizontalAdvance(name.left(3)), metrics.horizontalAdvance(unknown));
            const int end = cell_padding_px + metrics.horizontalAdvance(QStringLiteral("📄 ")) + shown;
            const QImage cell = cell_of(name);
            return cell.copy(0, 0, std::min(end, cell.width()), cell.height());
        };
        const QImage box = glyphs(names.last());
        QVERIFY(!box.isNull());
        for (const QString& name : names.first(3))
            QVERIFY2(glyphs(name) != box, qPrintable(name + QStringLiteral(" is drawn as boxes")));
        window->hide();
    }
};

CVN_TEST_MAIN(TestWindowScreenshot)
#include "tst_window_screenshot.moc"
