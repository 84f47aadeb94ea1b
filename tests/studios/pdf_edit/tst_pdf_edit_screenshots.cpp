// Folivo as a user sees it, on a virtual X display with the Studio font: a
// three-page form with its thumbnails and page 1 at 100 %, the turned page 2,
// page 1 at 50 % and at 200 %, and Fill & Sign with the form's highlights and
// a selected text overlay, in the light and the dark theme, in a maximised
// window and, for Fill & Sign, in two smaller ones too
// ("screenshots/folivo_<state>_<theme>.png"). Each picture is also measured:
// every button, text and field whole and inside the panel, each thumbnail a
// sheet of paper the right way up, the page centred where it fits, the
// overlay's handle drawn.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/pdf/pdf_records.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/pdf_edit/field_item.h"
#include "studios/pdf_edit/overlay_item.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "studios/studio_factories.h"
#include "support/fixtures/folivo_form_pdf.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/fixtures/whole_widgets.h"

#include <QColor>
#include <QFile>
#include <QGraphicsScene>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

using cvn::studios::FieldItem;
using cvn::studios::OverlayItem;
using cvn::studios::PdfEditStudio;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// The virtual screen, as a maximised window: page 1 at 100 % fits the view's
// width, so its centring can be measured.
const QSize WINDOW_SIZE{1920, 1080};
// The windows the other Studios' pictures take, where Fill & Sign's row of
// squares is wider than the panel.
const QSize SMALL_WINDOW_SIZE{1450, 800};
const QSize NARROW_WINDOW_SIZE{720, 800};
const QStringList STATES{"pages", "rotated", "zoom50", "zoom200", "fill_sign", "fill_sign_small", "fill_sign_narrow"};
// The fixture's pages as they show: only page 2 is turned, to landscape.
const QList<bool> LANDSCAPE_ROWS{false, true, false};
// How far the page's centre may sit from the view's, in pixels.
constexpr int CENTRE_TOLERANCE = 3;
const QColor HANDLE_COLOUR(0x25, 0x63, 0xeb);
// A thumbnail of a page with little on it is this much paper at least: its
// pixels this light in every channel, even tinted as the current row.
constexpr double PAPER_SHARE = 0.8;
constexpr int PAPER_LIGHTNESS = 0xb0;
// A text overlay right of page 1's "name" field, in the page's user space.
const cvn::pdf::Rect OVERLAY_RECT{330, 600, 160, 24};

QString shot_name(const QString& state, bool dark)
{
    return QStringLiteral("folivo_%1_%2").arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QStringList every_shot()
{
    QStringList shots;
    for (const bool dark : {false, true}) {
        for (const QString& state : STATES)
            shots.append(shot_name(state, dark));
    }
    return shots;
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

// Makes `row` current and waits until its page is drawn.
bool show_row(PdfEditStudio& panel, int row)
{
    panel.page_list->setCurrentRow(row);
    return QTest::qWaitFor(
        [&] {
            const cvn::pdf::Page* page = panel.page();
            return page && page->id == panel.session().pages.at(row).id && !panel.current_image().isNull()
                && panel.previews().running().isEmpty();
        },
        60'000);
}

// Each row's icon shows the way up its page shows, and with `list_whole` each
// row is whole in the list; one line per fault.
QStringList thumbnail_faults(const PdfEditStudio& panel, bool list_whole)
{
    if (panel.page_list->count() != LANDSCAPE_ROWS.size())
        return {QStringLiteral("%1 rows").arg(panel.page_list->count())};
    QStringList faults;
    for (int row = 0; row < panel.page_list->count(); ++row) {
        const QListWidgetItem* item = panel.page_list->item(row);
        const QString where = QStringLiteral("row %1").arg(row + 1);
        if (list_whole && !panel.page_list->viewport()->rect().contains(panel.page_list->visualItemRect(item)))
            faults.append(where + QStringLiteral(" is cut by the list"));
        const QList<QSize> sizes = item->icon().availableSizes();
        if (sizes.isEmpty()) {
            faults.append(where + QStringLiteral(" has no thumbnail"));
            continue;
        }
        const QSize icon = sizes.first();
        if ((icon.width() > icon.height()) != LANDSCAPE_ROWS.at(row))
            faults.append(QStringLiteral("%1's thumbnail is %2 x %3").arg(where).arg(icon.width()).arg(icon.height()));
    }
    return faults;
}

// Along each axis on which the whole page fits, its centre is the view's:
// how many axes fitted, or a fault.
struct Centring {
    int fitted = 0;
    QString fault;
};

Centring page_centring(const PdfEditStudio& panel)
{
    const QRectF page = panel.scene->sceneRect();
    const QPoint centre = panel.view->mapFromScene(page.center());
    const QPoint middle = panel.view->viewport()->rect().center();
    const QSizeF shown = page.size() * (panel.view->zoom_percent() / 100.0);
    const QSize room = panel.view->viewport()->size();
    Centring centring;
    const auto axis = [&](const char* name, double length, int space, int at, int mid) {
        if (length > space)
            return;
        ++centring.fitted;
        if (std::abs(at - mid) > CENTRE_TOLERANCE)
            centring.fault += QStringLiteral("the page's centre is %1 px off the view's along %2; ")
                                  .arg(at - mid)
                                  .arg(QLatin1String(name));
    };
    axis("x", shown.width(), room.width(), centre.x(), middle.x());
    axis("y", shown.height(), room.height(), centre.y(), middle.y());
    return centring;
}

// The one overlay item of the scene, or null.
OverlayItem* overlay_item(const PdfEditStudio& panel)
{
    OverlayItem* found = nullptr;
    for (QGraphicsItem* item : panel.scene->items()) {
        if (auto* overlay = dynamic_cast<OverlayItem*>(item)) {
            if (found)
                return nullptr;
            found = overlay;
        }
    }
    return found;
}

int field_items(const PdfEditStudio& panel)
{
    int count = 0;
    for (QGraphicsItem* item : panel.scene->items())
        count += dynamic_cast<FieldItem*>(item) != nullptr;
    return count;
}

// How many pixels of `area` in `picture` pass `test`.
int pixels_where(const QImage& picture, const QRect& area, const std::function<bool(QColor)>& test)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += picture.valid(x, y) && test(picture.pixelColor(x, y));
    }
    return count;
}

// The handle's pixels of the frame colour in `picture` of `window`.
int handle_pixels(const PdfEditStudio& panel, const OverlayItem& overlay, const QImage& picture, const QWidget& window)
{
    const QRectF box = overlay.rect();
    const double size = OverlayItem::HANDLE_SIZE;
    const QRectF handle(box.right() - size, box.bottom() - size, size, size);
    const QRect in_view = panel.view->mapFromScene(overlay.mapToScene(handle)).boundingRect();
    return pixels_where(picture, in_view.translated(panel.view->viewport()->mapTo(&window, QPoint(0, 0))),
                        [](QColor pixel) { return pixel.rgb() == HANDLE_COLOUR.rgb(); });
}

// Each row's thumbnail shows as a sheet of paper: most of its icon's area
// light and unlike the list's own background (the current row's sheet is
// tinted by the selection), in either theme.
QStringList paper_faults(const PdfEditStudio& panel, const QImage& picture, const QWidget& window)
{
    QStringList faults;
    const QWidget& list = *panel.page_list->viewport();
    const QPoint origin = list.mapTo(&window, QPoint(0, 0));
    // Below the last row, where nothing but the list is drawn.
    const QColor background = picture.pixelColor(origin + QPoint(list.width() / 2, list.height() - 2));
    const auto paper = [&](QColor pixel) {
        return pixel.rgb() != background.rgb() && std::min({pixel.red(), pixel.green(), pixel.blue()}) >= PAPER_LIGHTNESS;
    };
    for (int row = 0; row < panel.page_list->count(); ++row) {
        const QListWidgetItem* item = panel.page_list->item(row);
        const QList<QSize> sizes = item->icon().availableSizes();
        const QSize icon = sizes.isEmpty() ? QSize() : sizes.first();
        const int sheet = pixels_where(picture, panel.page_list->visualItemRect(item).translated(origin), paper);
        if (sheet < PAPER_SHARE * icon.width() * icon.height())
            faults.append(QStringLiteral("row %1's %2 x %3 thumbnail shows %4 pixels of paper")
                              .arg(row + 1)
                              .arg(icon.width())
                              .arg(icon.height())
                              .arg(sheet));
    }
    return faults;
}

}  // namespace

class TestPdfEditScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_form_paged_zoomed_and_filled_in_both_themes()
    {
        if (!cvn::test::on_x_display()) {
            for (const QString& shot : every_shot())
                QFile::remove(shot_path(shot));
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("a_form_paged_zoomed_and_filled_in_both_themes", 300'000);
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot())
                QVERIFY2(!QImage(shot_path(shot)).isNull(), qPrintable(shot + " is missing"));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        cvn::test::TempTree tree;
        const QString form = cvn::test::write_three_page_form_pdf(tree.path(), QStringLiteral("Lease form.pdf"));
        QVERIFY(!form.isEmpty());
        QStringList faults;
        for (const bool dark : {false, true}) {
            WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            TestWindow window(setup);
            QVERIFY(window.settle());
            // The whole screen: at the top left, or part of the window is off it.
            window->setGeometry(QRect(QPoint(0, 0), WINDOW_SIZE));
            window->studio_hosting().open_studio(QStringLiteral("edit"), {form});
            auto* panel = qobject_cast<PdfEditStudio*>(window->studio_hosting().studio_of(QStringLiteral("edit")));
            QVERIFY(panel);
            QVERIFY(QTest::qWaitFor([&] { return !panel->import_worker() && panel->page_list->count() == 3; }, 60'000));
            // Each page once, so every row has its thumbnail.
            for (const int row : {1, 2, 0})
                QVERIFY(show_row(*panel, row));

            // Every picture is taken; what is wrong in them is told at the end.
            // In the smaller windows the page list scrolls: its last row may be
            // cut, and is not measured.
            const auto shoot = [&](const QString& state, bool list_whole = true) {
                QTest::qWait(300);
                const QString name = shot_name(state, dark);
                const QImage picture = cvn::test::save_screenshot(*window, name);
                const auto fault = [&](const QString& text) { faults.append(name + QStringLiteral(": ") + text); };
                if (picture.isNull())
                    fault(QStringLiteral("not captured"));
                for (const QString& cut : cvn::test::cut_widgets(*panel))
                    fault(cut);
                if (!QRect(QPoint(0, 0), window->size())
                         .contains(QRect(panel->mapTo(&*window, QPoint(0, 0)), panel->size())))
                    fault(QStringLiteral("the panel leaves the window"));
                for (const QString& thumbnail : thumbnail_faults(*panel, list_whole))
                    fault(thumbnail);
                if (list_whole) {
                    for (const QString& blank : paper_faults(*panel, picture, *window))
                        fault(blank);
                }
                const Centring centring = page_centring(*panel);
                if (!centring.fault.isEmpty())
                    fault(centring.fault);
                return std::pair{picture, centring.fitted};
            };

            // At 100 % the page's width fits the view, so there is an axis to centre on.
            if (shoot(QStringLiteral("pages")).second < 1)
                faults.append(QStringLiteral("at 100 % the page does not fit the view either way"));

            QVERIFY(show_row(*panel, 1));
            const QRectF turned = panel->scene->sceneRect();
            QVERIFY2(turned.width() > turned.height(), "page 2 shows upright, not turned");
            shoot(QStringLiteral("rotated"));

            QVERIFY(show_row(*panel, 0));
            panel->zoom->setValue(50);
            QCOMPARE(panel->view->zoom_percent(), 50);
            if (shoot(QStringLiteral("zoom50")).second != 2)
                faults.append(QStringLiteral("at 50 % the page does not fit the view both ways"));
            panel->zoom->setValue(200);
            QCOMPARE(panel->view->zoom_percent(), 200);
            shoot(QStringLiteral("zoom200"));
            panel->zoom->setValue(100);

            panel->mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);
            panel->session().pages[0].overlays.append(
                {QStringLiteral("text"), OVERLAY_RECT, QStringLiteral("Jane Q. Tenant"), {}, QStringLiteral("signer")});
            panel->redraw();
            QVERIFY(field_items(*panel) > 0);
            QCOMPARE(field_items(*panel), int(panel->session().pages.at(0).fields.size()));
            OverlayItem* overlay = overlay_item(*panel);
            QVERIFY(overlay);
            overlay->setSelected(true);
            for (const auto& [state, size] : {std::pair{QStringLiteral("fill_sign"), WINDOW_SIZE},
                                              std::pair{QStringLiteral("fill_sign_small"), SMALL_WINDOW_SIZE},
                                              std::pair{QStringLiteral("fill_sign_narrow"), NARROW_WINDOW_SIZE}}) {
                window->resize(size);
                QTest::qWait(300);
                panel->view->ensureVisible(overlay);
                const QImage filled = shoot(state, size == WINDOW_SIZE).first;
                QVERIFY2(overlay_item(*panel) == overlay && overlay->isSelected(),
                         "the overlay was drawn again, unselected");
                const int handle = handle_pixels(*panel, *overlay, filled, *window);
                // The square less a pixel of blending along each edge.
                const int least = int((OverlayItem::HANDLE_SIZE - 2) * (OverlayItem::HANDLE_SIZE - 2));
                if (handle < least)
                    faults.append(QStringLiteral("%1: %2 handle pixels, at least %3 expected")
                                      .arg(shot_name(state, dark))
                                      .arg(handle)
                                      .arg(least));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

CVN_TEST_MAIN(TestPdfEditScreenshots)
#include "tst_pdf_edit_screenshots.moc"
