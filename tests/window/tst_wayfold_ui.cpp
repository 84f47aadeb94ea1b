// The window's widget layer: the names, texts and states that the rest of the
// window reaches its widgets by, the layout rules a user sees, and the size clamp.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/color_preset_button.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/message_box_prompts.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/studio_tool_button.h"
#include "cvn/ui/theme.h"
#include "cvn/ui/toggle_switch.h"
#include "window/title_bar.h"
#include "window/wayfold_ui.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

using cvn::WayfoldUI;

namespace {

// Ties the names used in the table of widgets_carry_their_names_and_texts to live pointers, so one
// table-driven test can reach widgets of different classes. The pointers belong to the given
// window and must not be used once it is gone.
QHash<QString, QWidget*> widgets_by_attribute(const WayfoldUI& ui)
{
    // Each key must be spelled exactly as in the test table, because a key that is not listed here
    // looks up as a null pointer and fails that row. Where a widget exists once per pane, "local"
    // keys point into the left pane and "cloud" keys into the right one.
    return {
        {"actions_button", ui.actions_button},
        {"btn_darkmode", ui.btn_darkmode},
        {"auto_launch_label", ui.auto_launch_label},
        {"btn_windows_startup", ui.btn_windows_startup},
        {"local_selector", ui.pane_widgets(cvn::PaneId::Left).selector},
        {"btn_copy_local_path", ui.pane_widgets(cvn::PaneId::Left).copy_path},
        {"btn_save_cloud_location", ui.pane_widgets(cvn::PaneId::Right).save_location},
        {"btn_remove_local_location", ui.pane_widgets(cvn::PaneId::Left).remove_location},
        {"btn_local_back", ui.pane_widgets(cvn::PaneId::Left).up},
        {"btn_cloud_refresh", ui.pane_widgets(cvn::PaneId::Right).refresh},
        {"cloud_search", ui.pane_widgets(cvn::PaneId::Right).search},
        {"right_explorer_page", ui.right_explorer_page},
        {"operation_box", ui.operation_box},
        {"operation_label", ui.operation_label},
        {"operation_eta_label", ui.operation_eta_label},
        {"operation_progress", ui.operation_progress},
        {"btn_cancel_process", ui.btn_cancel_process},
        {"btn_retry_cloud", ui.btn_retry_cloud},
        {"studio_group", ui.studio_group},
        {"studio_brand_label", ui.studio_brand_label},
        {"btn_document_tool", ui.btn_document_tool},
        {"btn_image_tool", ui.btn_image_tool},
        {"btn_edit_tool", ui.btn_edit_tool},
        {"btn_archive_tool", ui.btn_archive_tool},
        {"btn_calc_tool", ui.btn_calc_tool},
    };
}

// WCAG's readability measure of two colours: 1 for the same, 21 for black on white.
double contrast_ratio(const QColor& first, const QColor& second)
{
    // Relative luminance is a weighted sum of the three channels, green counting most. The weights
    // add up to 1, so white gives 1 and black gives 0.
    const auto luminance = [](const QColor& colour) {
        // Stored channel values are gamma-encoded and have to be made linear before they are
        // weighted. A stored 0.5, for example, becomes ((0.5 + 0.055) / 1.055) to the power 2.4,
        // about 0.21.
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    // Sorting by luminance makes the result independent of argument order, so callers may pass
    // text and background either way round.
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    // The 0.05 keeps the divisor above zero for pure black. White against black gives 1.05 / 0.05
    // = 21, and two equal colours give 1.
    return (lighter + 0.05) / (darker + 0.05);
}

// Small antialiased text never reaches its full colour, so the bar asks for
// less than the 4.5 its colours give.
constexpr double MIN_TEXT_CONTRAST = 3.0;

// Reads the text a user would see, by widget kind. A widget of another kind, such as a progress
// bar or a frame, yields an empty string, so table rows for those leave their text cell empty.
QString shown_text(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    // Asked before the plain label case, since text() of an elided label holds the shortened form
    // while full_text() returns what was set. Swapping the two could make the result depend on the
    // label's current width.
    if (auto* elided = qobject_cast<cvn::ui::ElidedPathLabel*>(widget))
        return elided->full_text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // For an input field the placeholder is compared, not the typed content, which is how the
    // search row can expect its hint text.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->placeholderText();
    return {};
}

// Flattens a menu into a list that one comparison can check for both wording and order. A
// separator becomes "---", so a missing or moved divider shows up too, and a submenu appears under
// its title.
QStringList action_texts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// The colour drawn on the launcher group's top edge.
QColor group_border(const WayfoldUI& ui)
{
    // grab() renders the widget into an image whether or not the window is shown. The sample
    // position comes from the image's own width, and the middle of the top row stays clear of the
    // corners.
    const QImage group = ui.studio_group->grab().toImage();
    return group.pixelColor(group.width() / 2, 0);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. Tests that need a window build their own on the stack, so widget
// state does not carry over between them. Those that depend on layout, visibility or real clicks
// show the window and wait until it is exposed before they measure.
class TestWayfoldUi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the wanted size, the usable screen area and the rectangle expected from the
    // clamp. The result is centred, so the first row's x is (1920 - 1450) / 2 = 235 and its y is
    // (1040 - 800) / 2 = 120.
    void size_clamp_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("start size on a large screen is unchanged")
            << QSize(1450, 800) << QRect(0, 0, 1920, 1040) << QRect(235, 120, 1450, 800);
        // 94 % of 900 is 846 and 88 % of 600 is 528. Half of what remains on each axis gives the
        // position 27, 36.
        QTest::newRow("small screen: 94 % by 88 %")
            << QSize(1450, 800) << QRect(0, 0, 900, 600) << QRect(27, 36, 846, 528);
        // The percentages would give 658 by 440, below the floors of 720 by 520. The floors exceed
        // the 700 by 500 screen by 20 each way, so centring yields the negative position -10, -10.
        QTest::newRow("tiny screen: the floors win over the percentages")
            << QSize(1450, 800) << QRect(0, 0, 700, 500) << QRect(-10, -10, 720, 520);
        QTest::newRow("a saved smaller size is used unchanged")
            << QSize(1000, 600) << QRect(0, 0, 2560, 1400) << QRect(780, 400, 1000, 600);
        // The area's own origin is added after centring: the y offset of 120 from the first row
        // becomes 160 because the area starts at 40. The second-screen row does the same for x,
        // 1920 + 240 = 2160.
        QTest::newRow("centred on an area below a top task bar")
            << QSize(1450, 800) << QRect(0, 40, 1920, 1040) << QRect(235, 160, 1450, 800);
        QTest::newRow("centred on a second screen")
            << QSize(800, 600) << QRect(1920, 0, 1280, 1024) << QRect(2160, 212, 800, 600);
    }

    // Calls the clamp as a plain function of size and area, so the results do not depend on the
    // screen the tests run on.
    void size_clamp()
    {
        QFETCH(QSize, requested);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(cvn::fit_to_available_screen(requested, available), placed);
    }

    // Checks that the constructor and resize_to_available_screen both go through the clamp. The
    // expected sizes are computed from the actual screen with the same function, so this holds on
    // any display; the figures themselves are pinned by size_clamp.
    void the_window_is_clamped_to_its_screen()
    {
        WayfoldUI ui;
        const QRect available = ui.screen()->availableGeometry();
        const QRect expected = cvn::fit_to_available_screen(QSize(1450, 800), available);
        QCOMPARE(ui.size(), expected.size());
        QCOMPARE(ui.frameGeometry().center(), available.center());
        ui.resize_to_available_screen(400, 300);
        QCOMPARE(ui.size(), cvn::fit_to_available_screen(QSize(400, 300), available).size());
    }

    // Pins the object name, title, frameless flag and starting preset of a newly built window.
    // Style sheets can select by object name, so renaming one can drop its styling without any
    // compile error.
    void the_window_is_frameless_and_named()
    {
        WayfoldUI ui;
        QCOMPARE(ui.objectName(), QStringLiteral("WayfoldRoot"));
        QCOMPARE(ui.windowTitle(), QStringLiteral("Corvane 1.0.0"));
        QVERIFY(ui.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(ui.color_preset, QStringLiteral("ocean"));
        QCOMPARE(ui.title_bar->objectName(), QStringLiteral("CvnTitleBar"));
    }

    // An empty cell means that property is not checked for the row, not that it is expected to be
    // empty. The row for the copy button, for instance, says nothing about its object name.
    void widgets_carry_their_names_and_texts_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("object_name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessible_name");
        QTest::newRow("Actions") << "actions_button" << "ActionsButton" << "Actions" << "Actions";
        QTest::newRow("dark mode switch") << "btn_darkmode" << "DarkModeSwitch" << "" << "Dark mode";
        QTest::newRow("auto launch caption") << "auto_launch_label" << "DarkModeLabel" << "Auto Launch" << "";
        QTest::newRow("auto launch switch") << "btn_windows_startup" << "WindowsStartupSwitch" << "" << "Auto Launch";
        QTest::newRow("selector") << "local_selector" << "LocationSelector" << "" << "Location";
        QTest::newRow("copy path") << "btn_copy_local_path" << "" << "📋" << "Copy full path";
        QTest::newRow("save location") << "btn_save_cloud_location" << "" << "" << "Save location";
        QTest::newRow("remove saved location") << "btn_remove_local_location" << "" << "" << "Remove saved location";
        QTest::newRow("Up") << "btn_local_back" << "" << "⬆ Up" << "";
        QTest::newRow("Refresh") << "btn_cloud_refresh" << "" << "🔄 Refresh" << "";
        QTest::newRow("search") << "cloud_search" << "" << "Search name or pattern (*.png)…" << "";
        QTest::newRow("right frame") << "right_explorer_page" << "PaneFrame" << "" << "";
        QTest::newRow("progress box") << "operation_box" << "OperationProgressBox" << "" << "";
        QTest::newRow("operation label") << "operation_label" << "OperationProgressLabel" << "No active process" << "";
        QTest::newRow("time left") << "operation_eta_label" << "OperationEtaLabel" << "Ready" << "";
        QTest::newRow("progress bar") << "operation_progress" << "OperationProgressBar" << "" << "";
        QTest::newRow("Cancel") << "btn_cancel_process" << "CancelProcessButton" << "Cancel" << "";
        QTest::newRow("Retry") << "btn_retry_cloud" << "" << "Retry live cloud" << "";
        QTest::newRow("tool group") << "studio_group" << "StudioButtonGroup" << "" << "";
        // The shipped artwork; the caption without it: without_artwork_the_tool_group_shows_its_caption.
        QTest::newRow("tool group logo") << "studio_brand_label" << "StudioGroupLabel" << "" << "CVN Integrated Tools";
        QTest::newRow("Shiftly") << "btn_document_tool" << "DocumentToolButton" << "Shiftly" << "";
        QTest::newRow("Pixory") << "btn_image_tool" << "ImageToolButton" << "Pixory" << "";
        QTest::newRow("Folivo") << "btn_edit_tool" << "EditToolButton" << "Folivo" << "";
        QTest::newRow("Bundra") << "btn_archive_tool" << "ArchiveToolButton" << "Bundra" << "";
        QTest::newRow("Tallyo") << "btn_calc_tool" << "CalcToolButton" << "Tallyo" << "";
    }

    // Looks the widget up by its key and compares only the filled cells of the row, using
    // shown_text to read the text according to the widget's kind.
    void widgets_carry_their_names_and_texts()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, object_name);
        QFETCH(QString, text);
        QFETCH(QString, accessible_name);
        WayfoldUI ui;
        QWidget* widget = widgets_by_attribute(ui).value(attribute);
        // Stops at an unknown key with its name in the message, before the null pointer would be
        // used below.
        QVERIFY2(widget, qPrintable(attribute));
        if (!object_name.isEmpty())
            QCOMPARE(widget->objectName(), object_name);
        if (!text.isEmpty())
            QCOMPARE(shown_text(widget), text);
        if (!accessible_name.isEmpty())
            QCOMPARE(widget->accessibleName(), accessible_name);
    }

    void tool_tips_others_rely_on()
    {
        WayfoldUI ui;
        QCOMPARE(ui.btn_darkmode->toolTip(), QStringLiteral("Toggle dark mode"));
        QCOMPARE(ui.pane_widgets(cvn::PaneId::Right).copy_path->toolTip(), QStringLiteral("Copy full path"));
        QCOMPARE(ui.pane_widgets(cvn::PaneId::Left).save_location->toolTip(), QStringLiteral("Save this folder to Saved locations (up to 7)"));
        QCOMPARE(ui.btn_archive_tool->toolTip(), QStringLiteral("Compress the current selection to ZIP"));
        QVERIFY(ui.auto_launch_label->toolTip().startsWith(QStringLiteral("Automatically open Corvane when you log in")));
        QVERIFY(!ui.btn_windows_startup->toolTip().isEmpty());
    }

    // Compares the full list of entries, so adding, removing or reordering one means updating this
    // test. It then checks that the action members are the same objects as the entries, which
    // equal texts alone would not prove.
    void the_actions_menu_holds_its_entries_in_order()
    {
        WayfoldUI ui;
        QCOMPARE(ui.actions_button->menu(), ui.actions_menu);
        QCOMPARE(action_texts(ui.actions_menu),
                 QStringList({"Settings", "Cloud Trash", "---", "Open-source components…", "---", "Restart…", "Exit…"}));
        QCOMPARE(action_texts(ui.trash_menu), QStringList({"Restore All…", "Permanently Delete All…"}));
        // The entries the window acts on are the ones a user picks.
        const QList<QAction*> entries = ui.actions_menu->actions();
        for (QAction* entry : {ui.action_settings, ui.action_open_source, ui.action_restart, ui.action_exit})
            QVERIFY2(entries.contains(entry), qPrintable(entry->text()));
        // The second entry, "Cloud Trash", is the submenu's own action, so its menu() has to be
        // the trash menu.
        QCOMPARE(entries.at(1)->menu(), ui.trash_menu);
        QCOMPARE(ui.trash_menu->actions(), QList<QAction*>({ui.action_restore_trash, ui.action_delete_trash}));
    }

    // The window is shown first because pane positions and splitter sizes are only settled once
    // the layout has run.
    void the_panes_and_their_splitter()
    {
        WayfoldUI ui;
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const cvn::PaneWidgets& left = ui.pane_widgets(cvn::PaneId::Left);
        const cvn::PaneWidgets& right = ui.pane_widgets(cvn::PaneId::Right);
        QCOMPARE(left.table->pane_id(), cvn::PaneId::Left);
        QCOMPARE(right.table->pane_id(), cvn::PaneId::Right);
        QCOMPARE(left.selector->current_id(), QStringLiteral("local"));
        QCOMPARE(right.selector->current_id(), QStringLiteral("cloud"));

        // Side by side, each table drawn inside its own frame.
        const auto on_window = [&ui](const QWidget* widget) {
            return QRect(widget->mapTo(&ui, QPoint(0, 0)), widget->size());
        };
        QVERIFY(on_window(left.frame).right() < on_window(right.frame).left());
        QVERIFY(on_window(left.frame).contains(on_window(left.table)));
        QVERIFY(on_window(right.frame).contains(on_window(right.table)));
        QCOMPARE(right.frame, ui.right_explorer_page);
        QVERIFY(ui.right_explorer_page->isVisible());

        // Dragging the handle to either edge leaves both panes on screen.
        QWidget* handle = ui.pane_splitter->handle(1);
        // Builds the mouse events by hand, because a drag needs the button reported as held during
        // the move. For a press or release the button is the one that changed; for the move it is
        // none and only the held set carries the left button.
        const auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        const QPoint grip = handle->rect().center();
        const QList<int> before = ui.pane_splitter->sizes();
        // 5000 pixels is meant to overshoot either edge, so the splitter's own limits decide where
        // the handle stops. The sizes in "before" are taken once, so the second drag is also
        // measured against the starting layout, not against the result of the first.
        for (const int far : {-5000, 5000}) {
            send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseMove, grip + QPoint(far, 0), Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, grip + QPoint(far, 0), Qt::LeftButton, Qt::NoButton);
            QCoreApplication::processEvents();
            const QList<int> sizes = ui.pane_splitter->sizes();
            // A collapsed pane would report a size of 0, so both sizes must stay positive.
            QVERIFY2(sizes.value(0) > 0 && sizes.value(1) > 0,
                     qPrintable(QStringLiteral("%1 | %2").arg(sizes.value(0)).arg(sizes.value(1))));
            QVERIFY(left.table->isVisible() && right.table->isVisible());
            // Confirms that the drag did move the handle: going left must shrink the left pane and
            // going right the right one. Without this the checks above would also pass if the
            // events had no effect.
            QVERIFY(far < 0 ? sizes.value(0) < before.value(0) : sizes.value(1) < before.value(1));
        }

        QVERIFY(left.path_label->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(right.search->isClearButtonEnabled());
    }

    // Child widgets of a window that was never shown all report as not visible, so the window is
    // shown first to give the two hidden-button checks a meaning.
    void the_start_state()
    {
        WayfoldUI ui;
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        QVERIFY(!ui.btn_cancel_process->isVisible());
        QVERIFY(!ui.btn_retry_cloud->isVisible());
        // Both names refer to one button, so showing, hiding or relabelling it through one is seen
        // through the other.
        QCOMPARE(ui.btn_cancel_cloud_open, ui.btn_cancel_process);
        QCOMPARE(ui.preset_buttons.keys(), QStringList({"forest", "ocean", "sunset"}));
        // Comparing each swatch with "is this ocean" covers both sides in one pass: ocean must be
        // checked and the others must not.
        for (auto swatch = ui.preset_buttons.cbegin(); swatch != ui.preset_buttons.cend(); ++swatch)
            QCOMPARE(swatch.value()->isChecked(), swatch.key() == QLatin1String("ocean"));
        QVERIFY(!ui.btn_darkmode->isChecked());
        QVERIFY(!ui.btn_windows_startup->isChecked());
        for (cvn::ui::StudioToolButton* launcher :
             {ui.btn_document_tool, ui.btn_image_tool, ui.btn_edit_tool, ui.btn_archive_tool, ui.btn_calc_tool}) {
            QVERIFY(launcher->isCheckable());
            QVERIFY(!launcher->isChecked());
            QVERIFY(!launcher->isEnabled());
        }
        QCOMPARE(ui.status_label->text(), QStringLiteral("Ready"));
        QCOMPARE(ui.operation_progress->value(), 0);
        QCOMPARE(ui.operation_progress->format(), QStringLiteral("Ready"));
    }

    // Follows a preset from the click to its effects: the window's member, the application
    // property, the drawn border and the checked swatch must all change together.
    void a_click_on_a_swatch_applies_its_preset()
    {
        WayfoldUI ui;
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const QColor ocean_border("#1687a7");
        const QColor sunset_border("#c75b49");
        QCOMPARE(group_border(ui), ocean_border);
        QTest::mouseClick(ui.preset_buttons.value("sunset"), Qt::LeftButton);
        QCOMPARE(ui.color_preset, QStringLiteral("sunset"));
        // qApp is one object for the whole process, so code without a pointer to the window can
        // read the current preset there.
        QCOMPARE(qApp->property("cvnColorPreset").toString(), QStringLiteral("sunset"));
        QCOMPARE(group_border(ui), sunset_border);
        for (auto swatch = ui.preset_buttons.cbegin(); swatch != ui.preset_buttons.cend(); ++swatch)
            QCOMPARE(swatch.value()->isChecked(), swatch.key() == QLatin1String("sunset"));

        // A click on the swatch in force keeps it checked.
        QTest::mouseClick(ui.preset_buttons.value("sunset"), Qt::LeftButton);
        QVERIFY(ui.preset_buttons.value("sunset")->isChecked());

        // "plum" is not among the preset names, and an unknown name must leave the stored preset,
        // the drawn colour and the checked swatch as they were.
        ui.set_color_preset(QStringLiteral("plum"));
        QCOMPARE(ui.color_preset, QStringLiteral("sunset"));
        QCOMPARE(group_border(ui), sunset_border);
        QVERIFY(ui.preset_buttons.value("sunset")->isChecked());
    }

    void a_preset_retints_the_accented_bars_of_open_studios()
    {
        WayfoldUI ui;
        auto* panel = new QWidget(&ui);
        panel->setObjectName(QStringLiteral("StudioPanel"));
        panel->setProperty("studioKind", QStringLiteral("zip"));
        auto* accented = new QProgressBar(panel);
        // Black serves as a starting value that the retint has to overwrite, so a bar still
        // holding it was not touched.
        accented->setProperty("studioAccent", QStringLiteral("#000000"));
        auto* plain = new QProgressBar(panel);
        auto* stray = new QWidget(&ui);
        stray->setObjectName(QStringLiteral("StudioPanel"));
        stray->setProperty("studioKind", QStringLiteral("nonsense"));
        auto* stray_bar = new QProgressBar(stray);
        stray_bar->setProperty("studioAccent", QStringLiteral("#000000"));

        ui.set_color_preset(QStringLiteral("forest"));
        QCOMPARE(accented->property("studioAccent").toString(), cvn::ui::studio_palette("zip", "forest").accent);
        // Makes sure the forest accent differs from the default one for this kind; if they were
        // equal, code that ignored the preset would pass the previous check.
        QVERIFY(cvn::ui::studio_palette("zip", "forest").accent != cvn::ui::studio_palette("zip").accent);
        QVERIFY(!plain->property("studioAccent").isValid());
        QCOMPARE(stray_bar->property("studioAccent").toString(), QStringLiteral("#000000"));
    }

    // The progress bar must not jump when an operation starts or ends, so the width is compared
    // after showing Cancel and again after hiding it. Events are processed in between because
    // layouts update through posted events.
    void showing_cancel_keeps_the_progress_bar_width()
    {
        WayfoldUI ui;
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const int width = ui.operation_progress->width();
        ui.btn_cancel_process->show();
        QCoreApplication::processEvents();
        QCOMPARE(ui.operation_progress->width(), width);
        ui.btn_cancel_process->hide();
        QCoreApplication::processEvents();
        QCOMPARE(ui.operation_progress->width(), width);
    }

    // The path repeats a 22-character folder name 30 times, giving over 660 characters. A label
    // that took its minimum width from such a text would push the splitter and the status line
    // wider.
    void a_long_path_or_message_changes_no_width()
    {
        WayfoldUI ui;
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const QList<int> panes = ui.pane_splitter->sizes();
        const int status = ui.status_label->width();
        const QString long_path = QStringLiteral("💻 Local: /") + QString(QStringLiteral("very-long-folder-name/")).repeated(30);
        ui.pane_widgets(cvn::PaneId::Left).path_label->setText(long_path);
        ui.status_label->setText(QStringLiteral("0 items in '%1'").arg(long_path));
        QCoreApplication::processEvents();
        QCOMPARE(ui.pane_splitter->sizes(), panes);
        QCOMPARE(ui.status_label->width(), status);
        // The whole path stays reachable through the tool tip while the visible text is shortened
        // with an ellipsis, the character 0x2026.
        QCOMPARE(ui.pane_widgets(cvn::PaneId::Left).path_label->toolTip(), long_path);
        QVERIFY(ui.pane_widgets(cvn::PaneId::Left).path_label->text().contains(QChar(0x2026)));
    }

    // An empty folder stands for missing artwork. The window must then fall back to plain text
    // captions in both dark and light mode, and the launchers go without icons.
    void without_artwork_the_tool_group_shows_its_caption()
    {
        QTemporaryDir empty;
        // The window receives a pointer to this object, so it is declared before the window and is
        // destroyed after it.
        cvn::ui::BrandingArtwork none(cvn::ui::BrandingArtwork::folder_reader(empty.path()));
        WayfoldUI ui(nullptr, &none);
        for (const cvn::ui::StudioToolButton* launcher : {ui.btn_document_tool, ui.btn_image_tool, ui.btn_edit_tool,
                                                          ui.btn_archive_tool, ui.btn_calc_tool})
            QVERIFY(launcher->icon().isNull());
        for (bool dark : {true, false}) {
            ui.set_branding_dark_mode(dark);
            QCOMPARE(ui.studio_brand_label->text(), QStringLiteral("Integrated-Tools"));
            QVERIFY(ui.studio_brand_label->pixmap().isNull());
            QCOMPARE(ui.title_bar->wordmark->text(), QStringLiteral("Corvane"));
        }
    }

    // The build renders the artwork into its assets folder.
    void the_shipped_artwork_brands_the_tool_group_launchers_and_title()
    {
        WayfoldUI ui;
        for (const cvn::ui::StudioToolButton* launcher : {ui.btn_document_tool, ui.btn_image_tool, ui.btn_edit_tool,
                                                          ui.btn_archive_tool, ui.btn_calc_tool}) {
            QVERIFY2(!launcher->icon().isNull(), qPrintable(launcher->text()));
            QCOMPARE(launcher->iconSize(), QSize(18, 18));
        }
        for (bool dark : {true, false}) {
            ui.set_branding_dark_mode(dark);
            QVERIFY(ui.studio_brand_label->text().isEmpty());
            QVERIFY(!ui.studio_brand_label->pixmap().isNull());
            // The logo may be smaller than 90 by 24 but not larger, while the title wordmark below
            // must be exactly 20 high.
            QVERIFY(ui.studio_brand_label->pixmap().width() <= 90 && ui.studio_brand_label->pixmap().height() <= 24);
            QCOMPARE(ui.studio_brand_label->accessibleName(), QStringLiteral("CVN Integrated Tools"));
            QVERIFY(ui.title_bar->wordmark->text().isEmpty());
            QCOMPARE(ui.title_bar->wordmark->pixmap().height(), 20);
        }
    }

    // Reads the colour from a rendering of the whole window, so whatever the window's style rules
    // do to the label is included in the result.
    void the_status_line_keeps_its_own_colours_under_the_window_sheet()
    {
        WayfoldUI ui;
        ui.resize(1450, 800);
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        // The sample point lies 12 pixels in from the right edge at half height. It is mapped to
        // window coordinates because the window is what gets grabbed, and the same point serves
        // for both states.
        const QPoint inside = ui.status_label->mapTo(&ui, QPoint(ui.status_label->width() - 12,
                                                                 ui.status_label->height() / 2));
        QCOMPARE(ui.grab().toImage().pixelColor(inside), QColor("#19804e"));
        ui.status_label->set_processing(true);
        QCOMPARE(ui.grab().toImage().pixelColor(inside), QColor("#ed982f"));
    }

    // "Copying to Cloud: Processing 1/1: big1Time unknown": the name is
    // elided in its own space and the time left keeps its whole text.
    void the_operation_name_gives_way_to_the_time_left()
    {
        WayfoldUI ui;
        // A sheet's fonts and padding can change how much room text needs, so it is applied before
        // anything is measured.
        ui.setStyleSheet(WayfoldUI::light_stylesheet());
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const QString name = QStringLiteral("Copying to Cloud: Processing 1/1: big1-archive-of-the-year.bin");
        ui.operation_label->setText(name);
        ui.operation_eta_label->setText(QStringLiteral("Time unknown"));
        QCoreApplication::processEvents();
        const QLabel* eta = ui.operation_eta_label;
        QCOMPARE(ui.operation_label->full_text(), name);
        // The ellipsis proves that the name really was too long for its space; without that the
        // width checks that follow would show little.
        QVERIFY2(ui.operation_label->text().endsWith(QChar(0x2026)), qPrintable(ui.operation_label->text()));
        QVERIFY(ui.operation_label->fontMetrics().horizontalAdvance(ui.operation_label->text())
                < ui.operation_label->width());
        QVERIFY2(ui.operation_label->geometry().right() < eta->geometry().left(), "the two never touch");
        QVERIFY(eta->width() >= eta->fontMetrics().horizontalAdvance(eta->text()));
    }

    // The bar's text is readable on its track (0%) and on its fill (100%).
    void the_progress_text_is_readable_on_track_and_fill_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("percent");
        QTest::newRow("light, full") << false << 100;
        QTest::newRow("light, empty") << false << 0;
        QTest::newRow("dark, full") << true << 100;
        QTest::newRow("dark, empty") << true << 0;
    }
    // Measures the text as drawn, since the colours named in a sheet do not show which one ends up
    // behind the text. The window is rendered at 0 or 100 percent, so a single ground colour lies
    // under the whole text.
    void the_progress_text_is_readable_on_track_and_fill()
    {
        QFETCH(bool, dark);
        QFETCH(int, percent);
        WayfoldUI ui;
        ui.setStyleSheet(dark ? WayfoldUI::dark_stylesheet() : WayfoldUI::light_stylesheet());
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        QProgressBar* bar = ui.operation_progress;
        bar->setRange(0, 100);
        bar->setValue(percent);
        bar->setFormat(QStringLiteral("%p%"));
        const QImage drawn = bar->grab().toImage();
        // Left of the centred text the bar shows its fill or its track alone.
        const QColor ground = drawn.pixelColor(6, drawn.height() / 2);
        // A box 30 pixels wide around the centre, where the percentage is drawn, leaving out 2
        // rows at the top and bottom to keep clear of the border. QRect's right() and bottom() are
        // inclusive, which is why the loops use <=.
        const QRect text_area(drawn.width() / 2 - 15, 2, 30, drawn.height() - 4);
        // The search starts from the ground colour and keeps the pixel furthest from it, which is
        // the strongest part of the text. If no text were drawn, ink would stay equal to ground,
        // giving a ratio of 1 and a failure.
        QColor ink = ground;
        for (int y = text_area.top(); y <= text_area.bottom(); ++y) {
            for (int x = text_area.left(); x <= text_area.right(); ++x) {
                if (cvn::test::colour_distance(drawn.pixelColor(x, y), ground) > cvn::test::colour_distance(ink, ground))
                    ink = drawn.pixelColor(x, y);
            }
        }
        const double ratio = contrast_ratio(ink, ground);
        QVERIFY2(ratio >= MIN_TEXT_CONTRAST,
                 qPrintable(QStringLiteral("%1 on %2: %3").arg(ink.name(), ground.name()).arg(ratio)));
    }

    // The conflict question's buttons show their whole text ("Replace / Merge",
    // not ".eplace / Merg") under the window's sheet.
    void choice_buttons_fit_their_text()
    {
        WayfoldUI ui;
        ui.setStyleSheet(WayfoldUI::light_stylesheet());
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        cvn::ui::MessageBoxPrompts prompts(&ui);
        QStringList cut;
        int seen = 0;
        // choose() blocks in its own event loop until the box closes, so the inspection is queued
        // beforehand and runs inside that loop. The locals captured by reference stay alive
        // because this function is still waiting there.
        QTimer::singleShot(0, &ui, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                ++seen;
                // The style is asked for the space left to the text after borders and padding.
                // That depends on the sheet, so the button's full width would be too generous a
                // measure.
                QStyleOptionButton option;
                option.initFrom(button);
                const QRect text_room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                if (button->fontMetrics().horizontalAdvance(button->text()) > text_room.width())
                    cut.append(button->text());
            }
            // Closes the box so that choose() can return; a rejected question must come back
            // without a choice, as checked below.
            box->reject();
        });
        const auto chosen = prompts.choose({QStringLiteral("Items already exist"), QStringLiteral("These item(s) already exist"), {},
                                            {{QStringLiteral("Replace / Merge"), cvn::ui::ChoiceButton::Role::Accept},
                                             {QStringLiteral("Keep Both"), cvn::ui::ChoiceButton::Role::Action},
                                             {QStringLiteral("Skip"), cvn::ui::ChoiceButton::Role::Action}}});
        QVERIFY(!chosen);
        // The three choices passed in plus one button the box adds itself. The count also shows
        // that the queued inspection ran, since an empty "cut" list alone would pass if no button
        // had been examined.
        QCOMPARE(seen, 4);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated .moc code is included
// after it, where the full class definition is already known.
CVN_TEST_MAIN(TestWayfoldUi)
#include "tst_wayfold_ui.moc"
