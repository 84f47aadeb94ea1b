// Real drags on a virtual display: the pointer moved by xdotool, Qt's own
// drag and drop on both ends. Rows dragged between the panes, files dropped
// by another program, a forged payload from one, and pictures of the badge,
// a drag over a folder row, a file's menu and the pane frames.
#include "app/wayfold_app.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/pane_feedback.h"
#include "cvn/ui/pane_table_host.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/real_drag.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>

using cvn::test::TestWindow;
using cvn::test::TwoFolders;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;

// Runs the calling test function again on a virtual display; true when this
// process is that run and should go on.
bool on_virtual_display(const char* function)
{
    if (cvn::test::on_x_display()) {
        cvn::prepare_application(*qApp);
        return true;
    }
    if (const QString missing = cvn::test::missing_drag_tools(); !missing.isEmpty())
        QTest::qSkip(qPrintable(missing), __FILE__, __LINE__);
    else if (const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QLatin1String(function)); !run.ok)
        QTest::qFail(qPrintable(run.output), __FILE__, __LINE__);
    return false;
}

// The window on screen, both panes listed.
bool show(TwoFolders& panes)
{
    panes.window()->move(0, 0);
    panes.window()->show();
    return QTest::qWaitForWindowExposed(&*panes.window()) && panes.relist();
}

QPoint on_row(cvn::Wayfold& window, cvn::PaneId pane, const QString& name)
{
    return window.table(pane)->viewport()->mapToGlobal(cvn::test::row_centre(window, pane, name));
}

QPoint on_empty_space(cvn::Wayfold& window, cvn::PaneId pane)
{
    const QWidget* viewport = window.table(pane)->viewport();
    return viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 20));
}

void click(QPoint at)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void point_at(QPoint at)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// A popup or a badge just shown may not have reached the screen yet when the
// grab runs; the widget draws itself as it is.
bool save_drawn(QWidget& widget, const QString& name)
{
    return widget.grab().toImage().save(cvn::test::screenshot_folder() + QLatin1Char('/') + name +
                                        QStringLiteral(".png"));
}

bool save_screen(const QString& name)
{
    // What was just shown reaches the screen once it has been painted.
    QTest::qWait(120);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return shot.save(cvn::test::screenshot_folder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QByteArray url_list(const QStringList& paths)
{
    QByteArray list;
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

}  // namespace

class TestWayfoldRealDrag : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_dragged_between_the_panes_copy_and_with_ctrl_move()
    {
        if (!on_virtual_display("rows_dragged_between_the_panes_copy_and_with_ctrl_move"))
            return;
        TwoFolders panes;
        panes.left.make_file("copied.txt", "c");
        panes.left.make_file("moved.txt", "m");
        panes.left.make_folder("Archive");
        panes.right.make_folder("inbox");
        QVERIFY(show(panes));
        TestWindow& window = panes.window();

        click(on_row(*window, LEFT, "copied.txt"));
        QVERIFY(cvn::test::real_drag(on_row(*window, LEFT, "copied.txt"), on_row(*window, RIGHT, "inbox")));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(panes.right.read("inbox/copied.txt"), QByteArray("c"));
        QVERIFY(panes.left.exists("copied.txt"));

        click(on_row(*window, LEFT, "moved.txt"));
        QVERIFY(cvn::test::real_drag(on_row(*window, LEFT, "moved.txt"), on_row(*window, RIGHT, "inbox"), true));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(panes.right.read("inbox/moved.txt"), QByteArray("m"));
        QVERIFY(!panes.left.exists("moved.txt"));

        // Within one pane onto a folder row: the row is painted, the badge names it.
        click(on_row(*window, LEFT, "copied.txt"));
        cvn::ui::DraggableTableWidget* left = window->table(LEFT);
        bool shot = false;
        QVERIFY(cvn::test::real_drag(on_row(*window, LEFT, "copied.txt"), on_row(*window, LEFT, "Archive"), false,
                                     [&] {
                                         if (!shot && left->drop_target_row() >= 0) {
                                             QTest::qWait(80);
                                             shot = save_screen("pane_drag_over_folder_row");
                                         }
                                     }));
        QVERIFY(shot);
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(panes.left.read("Archive/copied.txt"), QByteArray("c"));
    }

    void files_from_another_program_are_copied_and_a_forged_payload_is_refused()
    {
        if (!on_virtual_display("files_from_another_program_are_copied_and_a_forged_payload_is_refused"))
            return;
        TwoFolders panes;
        const QString one = panes.left.make_file("outside/one.txt", "1");
        const QString two = panes.left.make_file("outside/two.txt", "2");
        const QString victim = panes.left.make_file("victim.txt", "keep me");
        QVERIFY(show(panes));
        TestWindow& window = panes.window();
        const QPoint helper_at(window->width() + 20, 200);

        for (const bool ctrl : {false, true}) {
            cvn::test::DragSourceProcess helper(QStringLiteral("text/uri-list"), url_list({one, two}), helper_at);
            QVERIFY2(helper.is_ready(), qPrintable(helper.error()));
            QVERIFY(cvn::test::real_drag(helper.start_point(), on_empty_space(*window, RIGHT), ctrl));
            QCOMPARE(helper.wait_finished(), QStringLiteral("copy"));
            QVERIFY(cvn::test::idle(window));
            QCOMPARE(cvn::test::entries(panes.right.path()), (QStringList{"one.txt", "two.txt"}));
            QVERIFY(panes.left.exists("outside/one.txt") && panes.left.exists("outside/two.txt"));
            QFile::remove(panes.right.path("one.txt"));
            QFile::remove(panes.right.path("two.txt"));
        }

        const QJsonObject forged{
            {"pane", "left"},
            {"items", QJsonArray{QJsonObject{{"name", "victim.txt"}, {"is_dir", false}, {"path", "victim.txt"}}}},
            {"location", QJsonObject::fromVariantMap(window->pane(LEFT).state().location.to_dict())},
            {"path", ""},
            {"search_results", false}};
        cvn::test::DragSourceProcess helper(QString::fromLatin1(cvn::ui::PANE_ITEMS_MIME),
                                            QJsonDocument(forged).toJson(QJsonDocument::Compact), helper_at);
        QVERIFY2(helper.is_ready(), qPrintable(helper.error()));
        QVERIFY(cvn::test::real_drag(helper.start_point(), on_empty_space(*window, RIGHT), true));
        QCOMPARE(helper.wait_finished(), QStringLiteral("ignore"));
        QCOMPARE(window->status_label->text(), QString::fromUtf8(cvn::DROP_NO_SOURCES));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(panes.left.read("victim.txt"), QByteArray("keep me"));
        QVERIFY(!panes.right.exists("victim.txt"));
        QVERIFY(QFile::exists(victim));
    }

    void pictures_of_the_badge_a_file_menu_and_the_frames()
    {
        if (!on_virtual_display("pictures_of_the_badge_a_file_menu_and_the_frames"))
            return;
        TwoFolders panes;
        for (int index = 0; index < 40; ++index)
            panes.right.make_file(QStringLiteral("report-%1.pdf").arg(index, 2, 10, QChar('0')));
        panes.left.make_file("photo.JPG");
        QVERIFY(show(panes));
        TestWindow& window = panes.window();

        // The badge over a selected row near the viewport's bottom-right corner.
        cvn::ui::DraggableTableWidget* right = window->table(RIGHT);
        const QWidget* viewport = right->viewport();
        // The last whole row: a click on a cut-off one would scroll it into view.
        int last_row = right->rowAt(viewport->height() - 1);
        QVERIFY(last_row > 0);
        while (right->visualRect(right->model()->index(last_row, 0)).bottom() >= viewport->height())
            --last_row;
        const QRect row_rect = right->visualRect(right->model()->index(last_row, 0));
        // Clear of the scroll bar, which the style lets overlap the viewport's edge.
        const QPoint corner = viewport->mapToGlobal(QPoint(viewport->width() - 40, row_rect.center().y()));
        click(corner);
        point_at(corner + QPoint(1, 0));
        const QLabel* badge = right->pane_feedback()->badge();
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("Right-Click or Drag-and-Drop"));
        QVERIFY(viewport->rect().contains(badge->geometry()));
        QVERIFY(save_drawn(*window, "pane_badge_bottom_right"));

        // A file's menu, its unbuilt entries greyed; then the hovered right
        // frame beside the active left one.
        const QPoint photo = on_row(*window, LEFT, "photo.JPG");
        click(photo);
        QStringList entries;
        // The menu runs its own loop: look at it from a timer while it is open.
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            look.stop();
            for (const QAction* action : menu->actions())
                entries.append(action->isSeparator() ? "—" : action->isEnabled() ? action->text()
                                                                                   : '[' + action->text() + ']');
            save_drawn(*menu, "pane_file_menu");
            menu->close();
        });
        look.start(50);
        window->context_menu(LEFT, window->table(LEFT)->viewport()->mapFromGlobal(photo));
        QCOMPARE(entries, (QStringList{"📁 Create New Folder", "✏ Rename", "🗑 Delete", "📋 Copy", "✂ Cut",
                                       "🔎 Open / Preview", "[▤ Open in Document Tool]", "[▧ Open in Image Tool]",
                                       "▣ Compress to ZIP", "—", "🗑 View Trash"}));
        point_at(on_empty_space(*window, RIGHT));
        QTRY_VERIFY(window->pane(RIGHT).frame()->property("paneHover").toBool());
        QVERIFY(window->pane(LEFT).frame()->property("paneActive").toBool());
        QTest::qWait(100);
        QVERIFY(save_screen("pane_frames_active_and_hovered"));
    }
};

CVN_TEST_MAIN(TestWayfoldRealDrag)
#include "tst_wayfold_real_drag.moc"
