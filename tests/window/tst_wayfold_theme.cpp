// The Dark Mode switch and the colour swatches on the real window: the sheet,
// the title bar and the stored choice follow them, a failed save stays quiet,
// and a stored theme is in force from the start without anything being written.
#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/color_preset_button.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/toggle_switch.h"
#include "support/fakes/listing_gate.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/title_bar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

using cvn::Wayfold;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// The window's own background, drawn: the empty middle of the top row.
QColor drawn_window_background(Wayfold& window)
{
    // grab() renders the widget into a pixmap by itself, so the window needs no place on a screen.
    // The sampled pixel lies at half the width and 12 pixels below the title bar, where the title
    // bar's own colour cannot be picked up by mistake.
    const QImage picture = window.grab().toImage();
    return picture.pixelColor(picture.width() / 2, cvn::TitleBar::HEIGHT + 12);
}

// A file that is missing or cannot be opened gives an empty array, just as an empty file does. A
// before-and-after comparison therefore also holds when there was no file at either time.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both colours are compared exactly with a drawn pixel. The dark one is expected with the window's
// initial preset as well as with "sunset", so these backgrounds must not vary between those
// presets.
const QColor LIGHT_BACKGROUND{"#f2f7f8"};
const QColor DARK_BACKGROUND{"#18232d"};

// The gate keeps directory listings from finishing while a slot runs. Slots compare the status
// text before and after a click, and a listing that arrived in between could change that text.
WindowSetup held_listings()
{
    WindowSetup setup;
    setup.gate = cvn::test::ListingGate::create();
    return setup;
}

}  // namespace

// Each slot builds its own window and reads results through a new Preferences object or straight
// from the disk, so no slot depends on another having run first.
class TestWayfoldTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_switch_turns_the_whole_window_dark_and_back()
    {
        TestWindow window(held_listings());
        QVERIFY(window->btn_darkmode->isEnabled());
        QCOMPARE(drawn_window_background(*window), LIGHT_BACKGROUND);
        const QString status = window->status_label->text();

        window->btn_darkmode->click();
        QVERIFY(window->dark_mode);
        QCOMPARE(window->styleSheet(), Wayfold::dark_stylesheet(window->color_preset));
        QVERIFY(window->title_bar->dark_mode());
        QCOMPARE(drawn_window_background(*window), DARK_BACKGROUND);
        // A new Preferences object is built from the path, so this checks what reached the disk
        // and not what the window holds in memory.
        QVERIFY2(cvn::Preferences(window.preferences_path()).dark_mode, "the choice is stored");

        window->btn_darkmode->click();
        QVERIFY(!window->dark_mode);
        QCOMPARE(window->styleSheet(), Wayfold::light_stylesheet(window->color_preset));
        QVERIFY(!window->title_bar->dark_mode());
        QCOMPARE(drawn_window_background(*window), LIGHT_BACKGROUND);
        QVERIFY(!cvn::Preferences(window.preferences_path()).dark_mode);
        // A successful change of theme is not announced: the status text is still the one read
        // before the first click, and no box was shown.
        QCOMPARE(window->status_label->text(), status);
        QVERIFY(window.prompts().records().isEmpty());
    }

    // Without artwork the tool group keeps its caption in both themes.
    void the_tool_group_keeps_its_caption_across_themes()
    {
        // An empty folder gives the reader no artwork to find. Both objects are declared before
        // the window because the setup passes on only a pointer to the artwork, which has to
        // outlive its user.
        QTemporaryDir empty;
        cvn::ui::BrandingArtwork none(cvn::ui::BrandingArtwork::folder_reader(empty.path()));
        WindowSetup setup = held_listings();
        setup.branding = &none;
        TestWindow window(setup);
        QCOMPARE(window->studio_brand_label->text(), QStringLiteral("Integrated-Tools"));
        window->btn_darkmode->click();
        QCOMPARE(window->studio_brand_label->text(), QStringLiteral("Integrated-Tools"));
        window->btn_darkmode->click();
        QCOMPARE(window->studio_brand_label->text(), QStringLiteral("Integrated-Tools"));
    }

    void a_failed_save_leaves_the_theme_and_says_nothing()
    {
        TestWindow window(held_listings());
        const QString path = window.preferences_path();
        // The bytes are taken after the window was built and before the click, so that only the
        // click can account for a difference.
        const QByteArray before = read_file(path);
        // The save writes this sibling first; a folder there makes it fail.
        QVERIFY(QDir().mkpath(QFileInfo(path).dir().filePath(QStringLiteral("preferences.tmp"))));
        const QString status = window->status_label->text();

        window->btn_darkmode->click();
        // The theme is applied even though it cannot be stored: window and sheet turn dark while
        // the file keeps its old bytes.
        QVERIFY(window->dark_mode);
        QCOMPARE(window->styleSheet(), Wayfold::dark_stylesheet(window->color_preset));
        QVERIFY(window.prompts().records().isEmpty());
        QCOMPARE(window->status_label->text(), status);
        QCOMPARE(read_file(path), before);
    }

    void a_swatch_applies_and_stores_its_preset()
    {
        TestWindow window(held_listings());
        window->preset_buttons.value("forest")->click();
        QCOMPARE(window->color_preset, QStringLiteral("forest"));
        QCOMPARE(window->styleSheet(), Wayfold::light_stylesheet("forest"));
        QCOMPARE(cvn::Preferences(window.preferences_path()).color_preset, QStringLiteral("forest"));

        // The Dark Mode switch keeps the preset.
        window->btn_darkmode->click();
        QCOMPARE(window->styleSheet(), Wayfold::dark_stylesheet("forest"));
        QVERIFY(window.prompts().records().isEmpty());
    }

    void a_stored_theme_is_in_force_from_the_start_and_writes_nothing()
    {
        // The preferences are written before any window exists, with values that differ from the
        // light start seen in the other slots.
        cvn::test::TempTree tree;
        const QString path = tree.path("preferences.json");
        cvn::Preferences stored(path);
        stored.dark_mode = true;
        stored.color_preset = QStringLiteral("sunset");
        QVERIFY(stored.save());
        // Rewriting the file with identical bytes would pass a comparison of content alone. A
        // modification time far in the past reveals such a write too.
        const QDateTime long_ago = QDateTime::fromString(QStringLiteral("2020-01-01T00:00:00"), Qt::ISODate);
        {
            // setFileTime needs an open file. ReadWrite keeps the content, whereas WriteOnly alone
            // would truncate it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(long_ago, QFileDevice::FileModificationTime));
        }
        const QByteArray before = tree.read("preferences.json");

        const auto gate = cvn::test::ListingGate::create();
        // The window is built directly from its services here, so that it starts on the file
        // prepared above.
        cvn::WayfoldServices services;
        services.preferences_path = path;
        services.listing_provider = gate->factory();
        auto window = std::make_unique<Wayfold>(std::move(services));
        QVERIFY(window->dark_mode);
        QVERIFY(window->btn_darkmode->isChecked());
        QVERIFY(window->title_bar->dark_mode());
        QCOMPARE(window->color_preset, QStringLiteral("sunset"));
        QVERIFY(window->preset_buttons.value("sunset")->isChecked());
        QVERIFY(!window->preset_buttons.value("ocean")->isChecked());
        QCOMPARE(window->styleSheet(), Wayfold::dark_stylesheet("sunset"));
        QCOMPARE(drawn_window_background(*window), DARK_BACKGROUND);
        QCOMPARE(QFileInfo(path).lastModified(), long_ago);
        QCOMPARE(tree.read("preferences.json"), before);
        QVERIFY(!tree.exists("preferences.tmp"));

        // The switch is live: turning it off stores the light theme.
        window->btn_darkmode->click();
        QVERIFY(!cvn::Preferences(path).dark_mode);
        // The gate opens before the window is destroyed, so that no listing is still held back
        // while the destructor runs.
        gate->open();
        window.reset();
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
CVN_TEST_MAIN(TestWayfoldTheme)
#include "tst_wayfold_theme.moc"
