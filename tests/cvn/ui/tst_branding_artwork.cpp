// The artwork loaders: their fit rules, the sprite background clearing, the
// caches and every way a shipped file can be missing or broken.
#include "cvn/ui/branding_artwork.h"
#include "support/fixtures/test_main.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QTemporaryDir>

using cvn::ui::BrandingArtwork;
using cvn::ui::BrandingKind;

namespace {

// The first four icons are cut from the one sheet, integrated_tool_icons.png, while Tallyo is
// drawn from tallyo.svg. The read counts in the tests below depend on that split.
const QStringList TOOLS{"Shiftly", "Pixory", "Folivo", "Bundra", "Tallyo"};

// A branding folder of the test's own, and the reads the loaders make of it.
struct BrandingFolder {
    // The folder is deleted together with this object, so each test starts from an empty one and
    // writes just the files it needs.
    QTemporaryDir dir;
    QMap<QString, int> reads;

    // The reader handed to the artwork keeps a pointer to this folder, so the folder has to
    // outlive the artwork and must not be moved. The inner reader is built once, when the lambda
    // is created.
    BrandingArtwork artwork()
    {
        return BrandingArtwork([this, read = BrandingArtwork::folder_reader(dir.path())](const QString& name) {
            // Counted before the read, so an attempt on a missing file shows up too.
            ++reads[name];
            return read(name);
        });
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        // The file is closed and its buffer flushed when this object goes out of scope, so the
        // loaders see the full content once write() has returned.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void write_image(const QString& name, const QImage& image) const { QVERIFY(image.save(dir.filePath(name))); }
};

QImage filled(QSize size, const QColor& colour)
{
    // A new QImage has undefined pixels, so the fill has to cover it all. The format carries
    // alpha, which the transparent images and the alpha checks need.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Encodes in memory, so that a row can cut the bytes short before they are written as a file.
QByteArray png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The shipped folder as the build renders it.
QString shipped_folder()
{
    // The macro has to expand to a string literal, because it is joined to the rest of the path at
    // compile time.
    return QStringLiteral(CVN_BUILD_ASSET_ROOT "/assets/branding");
}

}  // namespace

// Most tests fill a BrandingFolder, build a BrandingArtwork on it and check the size, pixels or
// nullness of what it returns, or how often a file was read. An artwork remembers what it has
// loaded, so a test that changes the files has to build a new one to see the change.
class TestBrandingArtwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_empty_folder_gives_every_loader_an_empty_picture()
    {
        BrandingFolder folder;
        BrandingArtwork artwork = folder.artwork();
        QVERIFY(artwork.halvorn_logo(230, 143).isNull());
        for (bool dark : {false, true}) {
            QVERIFY(artwork.corvane_wordmark(420, 20, dark).isNull());
            QVERIFY(artwork.integrated_tools_logo(90, 24, dark).isNull());
        }
        for (const QString& tool : TOOLS)
            QVERIFY2(artwork.tool_icon_pixmap(tool, 76).isNull(), qPrintable(tool));
        // Control: the loaders did look for their files.
        QVERIFY(folder.reads.contains("halvorn-approved-full-20261005.png"));
        QVERIFY(folder.reads.contains("integrated_tool_icons.png"));
        QVERIFY(folder.reads.contains("tallyo.svg"));
    }

    void the_wordmark_is_fitted_and_never_enlarged_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        // The height limits: 20 / 40 is a scale of 0.5, which makes the 300 pixel width 150
        // although 420 would fit.
        QTest::newRow("title bar: by height, never wider") << QSize(420, 20) << QSize(150, 20);
        // The box would allow a scale of 3.3, but the scale stops at 1 and the file keeps its own
        // size.
        QTest::newRow("box larger than the file") << QSize(1000, 1000) << QSize(300, 40);
        QTest::newRow("by width") << QSize(150, 40) << QSize(150, 20);
    }

    void the_wordmark_is_fitted_and_never_enlarged()
    {
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        BrandingFolder folder;
        folder.write_image("corvane_light.png", filled({300, 40}, Qt::darkBlue));
        BrandingArtwork artwork = folder.artwork();
        QCOMPARE(artwork.corvane_wordmark(box.width(), box.height()).size(), expected);
    }

    void the_dark_wordmark_falls_back_to_the_light_file()
    {
        BrandingFolder folder;
        folder.write_image("corvane_light.png", filled({300, 40}, Qt::darkBlue));
        BrandingArtwork artwork = folder.artwork();
        const QImage dark = artwork.corvane_wordmark(420, 20, true).toImage();
        // The dark theme gets the light file at the same fit, 300 by 40 halved to 150 by 20, and
        // the next check samples its centre.
        QCOMPARE(dark.size(), QSize(150, 20));
        QCOMPARE(dark.pixelColor(75, 10), QColor(Qt::darkBlue));

        folder.write_image("corvane_dark.png", filled({300, 40}, Qt::white));
        // The first artwork has already tried the dark file and remembers that it was missing, so
        // only a fresh one can find it.
        BrandingArtwork with_both = folder.artwork();
        QCOMPARE(with_both.corvane_wordmark(420, 20, true).toImage().pixelColor(75, 10), QColor(Qt::white));
    }

    void the_brand_logo_is_scaled_up_or_down_to_its_box()
    {
        BrandingFolder folder;
        folder.write_image("halvorn-approved-full-20261005.png", filled({100, 62}, Qt::blue));
        BrandingArtwork artwork = folder.artwork();
        // Unlike the wordmark, this logo is enlarged: 100 by 62 grows five times to fill the box.
        QCOMPARE(artwork.halvorn_logo(500, 310).size(), QSize(500, 310));
        // The width limits at 50 / 100, so the height becomes 31 and the rest of the box stays
        // unused.
        QCOMPARE(artwork.halvorn_logo(50, 50).size(), QSize(50, 31));
    }

    // The tools logo is cut to its opaque pixels before it is fitted.
    void the_tools_logo_is_cropped_to_its_opaque_area()
    {
        BrandingFolder folder;
        QImage logo = filled({200, 100}, Qt::transparent);
        // The temporary painter is destroyed at the end of this statement, so painting has
        // finished before the image is saved.
        QPainter(&logo).fillRect(QRect(50, 30, 90, 24), Qt::red);
        folder.write_image("cvn-integrated-tools-tm-approved-20261009.png", logo);
        BrandingArtwork artwork = folder.artwork();
        for (bool dark : {false, true}) {
            QCOMPARE(artwork._main_branding_pixmap(BrandingKind::tools, dark).size(), QSize(90, 24));
            // The box is larger than the cropped 90 by 24, and the logo is not enlarged to fill
            // it.
            QCOMPARE(artwork.integrated_tools_logo(285, 135, dark).size(), QSize(90, 24));
            // The fit works from the cropped size: 45 / 90 halves the height of 24 to 12. From the
            // uncropped 200 by 100 the result would be 45 by 22 or 23.
            QCOMPARE(artwork.integrated_tools_logo(45, 24, dark).size(), QSize(45, 12));
        }
        // An opaque logo has nothing to crop.
        BrandingFolder opaque;
        opaque.write_image("cvn-integrated-tools-tm-approved-20261009.png", filled({200, 100}, Qt::red));
        QCOMPARE(opaque.artwork()._main_branding_pixmap(BrandingKind::tools, false).size(), QSize(200, 100));
    }

    void near_white_reached_from_the_border_turns_transparent()
    {
        // A white ground, a coloured ring, and white enclosed by the ring.
        QImage image = filled({20, 20}, Qt::white);
        {
            // The braces end the painter before the image is handed on.
            QPainter painter(&image);
            painter.fillRect(QRect(5, 5, 10, 10), QColor(40, 90, 200));
            painter.fillRect(QRect(8, 8, 4, 4), Qt::white);
        }
        const QImage masked = cvn::ui::_mask_edge_background(image);
        QCOMPARE(masked.format(), QImage::Format_ARGB32);
        // The last point lies directly beside the ring, which starts at x = 5, so the clearing has
        // to spread inward and not just touch the corners.
        for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 19), QPoint(19, 19), QPoint(4, 10)})
            QCOMPARE(qAlpha(masked.pixel(corner)), 0);
        // This white is the same colour as the ground, but the ring cuts it off from the border,
        // so it stays opaque.
        QCOMPARE(masked.pixelColor(10, 10), QColor(Qt::white));
        QCOMPARE(masked.pixelColor(6, 6), QColor(40, 90, 200));
    }

    void what_counts_as_background_data()
    {
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("near-white grey") << QColor(245, 245, 240) << true;
        // Both limits are inclusive: the lowest channel is exactly 240 and the spread is 252 - 240
        // = 12.
        QTest::newRow("spread of exactly 12") << QColor(252, 250, 240) << true;
        QTest::newRow("yellowish: spread 13") << QColor(240, 240, 227) << false;
        // The spread is 250 - 239 = 11 and within its limit, so the single channel at 239 decides.
        QTest::newRow("one channel below 240") << QColor(239, 250, 250) << false;
    }

    void what_counts_as_background()
    {
        QFETCH(QColor, ground);
        QFETCH(bool, cleared);
        QImage image = filled({20, 20}, ground);
        QPainter(&image).fillRect(QRect(8, 8, 4, 4), Qt::black);
        const QImage masked = cvn::ui::_mask_edge_background(image);
        QCOMPARE(qAlpha(masked.pixel(0, 0)) == 0, cleared);
        // This pixel belongs to the black square, which is no background whatever the ground is.
        QCOMPARE(qAlpha(masked.pixel(9, 9)), 255);
        // The colour stays; only its alpha changes.
        QCOMPARE(QColor(masked.pixel(0, 0)).rgb() & 0xffffff, ground.rgb() & 0xffffff);
    }

    // Each file is read once per argument set, a missing one too.
    void every_file_is_read_once_per_argument_set()
    {
        BrandingFolder folder;
        folder.write_image("corvane_light.png", filled({300, 40}, Qt::darkBlue));
        BrandingArtwork artwork = folder.artwork();
        // The rounds repeat the calls, and several calls differ only in their box. One read for
        // all of them means that the picture is kept before it is fitted, and each size is made
        // from the kept one.
        for (int round = 0; round < 3; ++round) {
            artwork.corvane_wordmark(420, 20);
            artwork.corvane_wordmark(420, 20, true);
            artwork.corvane_wordmark(260, 58);
            artwork.integrated_tools_logo(90, 24);
            artwork.halvorn_logo(230, 143);
            artwork.halvorn_logo(500, 310);
            artwork.tool_icon_pixmap("Shiftly", 20);
            artwork.tool_icon_pixmap("Shiftly", 76);
            artwork.tool_icon_pixmap("Tallyo", 20);
        }
        // The light file serves its own theme and stands in for the missing dark one, and is still
        // read just once.
        QCOMPARE(folder.reads.value("corvane_light.png"), 1);
        QCOMPARE(folder.reads.value("corvane_dark.png"), 1);
        QCOMPARE(folder.reads.value("cvn-integrated-tools-tm-approved-20261009.png"), 1);
        QCOMPARE(folder.reads.value("halvorn-approved-full-20261005.png"), 1);
        QCOMPARE(folder.reads.value("integrated_tool_icons.png"), 1);
        QCOMPARE(folder.reads.value("tallyo.svg"), 1);
    }

    // Four icons are kept; the fifth drops the least recently used one.
    void the_icon_cache_drops_the_least_recently_used_tool()
    {
        BrandingFolder folder;
        // The folder stays empty: a null icon takes a place in the cache like any other, so read
        // counts are enough to follow what is kept.
        BrandingArtwork artwork = folder.artwork();
        for (const char* tool : {"Shiftly", "Pixory", "Folivo", "Bundra"})
            artwork.tool_icon_pixmap(tool, 20);
        artwork.tool_icon_pixmap("Shiftly", 20);  // now the most recent
        artwork.tool_icon_pixmap("Tallyo", 20);   // drops Pixory
        // One read for each of the four sheet tools. The second call for Shiftly came from the
        // cache, and Tallyo reads its own file.
        QCOMPARE(folder.reads.value("integrated_tool_icons.png"), 4);
        for (const char* tool : {"Shiftly", "Folivo", "Bundra", "Tallyo"})
            artwork.tool_icon_pixmap(tool, 20);
        // All four are still cached. Had the cache dropped the oldest entry instead of the least
        // recently used, Shiftly would be gone and the sheet read again.
        QCOMPARE(folder.reads.value("integrated_tool_icons.png"), 4);
        QCOMPARE(folder.reads.value("tallyo.svg"), 1);
        artwork.tool_icon_pixmap("Pixory", 20);
        // Pixory was the one dropped, so asking for it reads the sheet a fifth time.
        QCOMPARE(folder.reads.value("integrated_tool_icons.png"), 5);
    }

    void a_name_that_is_no_tool_has_no_icon()
    {
        BrandingFolder folder;
        folder.write_image("integrated_tool_icons.png", filled({570, 84}, Qt::red));
        BrandingArtwork artwork = folder.artwork();
        // Shows that the sheet itself is usable, so the null icons below come from the names
        // alone. The match is exact, letter case included.
        QVERIFY(!artwork.tool_icon_pixmap("Pixory", 20).isNull());
        for (const char* name : {"pixory", "Corvane", ""})
            QVERIFY(artwork.tool_icon_pixmap(name, 20).isNull());
    }

    void broken_shipped_files_give_empty_pictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        // Once per argument set: both themes read the one tools logo, each of
        // the four sheet tools the sheet.
        QTest::addColumn<int>("reads");
        const QByteArray wordmark = png_bytes(filled({300, 40}, Qt::darkBlue));
        QTest::newRow("truncated wordmark") << "corvane_light.png" << wordmark.left(wordmark.size() / 2) << 1;
        const QByteArray logo = png_bytes(filled({920, 572}, Qt::blue));
        // The closing chunk of a PNG takes 12 bytes, so losing 20 also damages the end of the
        // chunk before it.
        QTest::newRow("truncated brand logo") << "halvorn-approved-full-20261005.png" << logo.left(logo.size() - 20) << 1;
        QTest::newRow("text named .png") << "cvn-integrated-tools-tm-approved-20261009.png" << QByteArray("not a picture") << 2;
        QTest::newRow("tallyo.svg that is no SVG") << "tallyo.svg" << QByteArray("<html><body>no drawing</body></html>") << 1;
        QTest::newRow("half an SVG") << "tallyo.svg" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"") << 1;
        // A crop is 92 by 84, so a sheet 60 pixels high cannot hold even the first one.
        QTest::newRow("sheet smaller than its crops") << "integrated_tool_icons.png" << png_bytes(filled({400, 60}, Qt::red)) << 4;
    }

    void broken_shipped_files_give_empty_pictures()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(int, reads);
        BrandingFolder folder;
        folder.write(file, bytes);
        BrandingArtwork artwork = folder.artwork();
        // Each row writes a single file. The other loaders find nothing and return null as well,
        // so the same checks serve all rows.
        QVERIFY(artwork.halvorn_logo(230, 143).isNull());
        for (bool dark : {false, true}) {
            QVERIFY(artwork.corvane_wordmark(420, 20, dark).isNull());
            QVERIFY(artwork.integrated_tools_logo(285, 135, dark).isNull());
        }
        for (const QString& tool : TOOLS)
            QVERIFY2(artwork.tool_icon_pixmap(tool, 76).isNull(), qPrintable(tool));
        // Shows that the broken file was really tried, and how many times.
        QCOMPARE(folder.reads.value(file), reads);
    }

    // A sheet that holds some crops but not the last gives those icons only.
    void a_narrow_sheet_gives_the_icons_it_holds()
    {
        BrandingFolder folder;
        folder.write_image("integrated_tool_icons.png", filled({500, 84}, Qt::red));
        BrandingArtwork artwork = folder.artwork();
        // Asking for 92, the width of the crop, leaves the icon unscaled.
        QCOMPARE(artwork.tool_icon_pixmap("Folivo", 92).size(), QSize(92, 84));
        // This crop runs past the right edge at 500, and a partly covered crop gives no icon
        // instead of a cut one.
        QVERIFY(artwork.tool_icon_pixmap("Bundra", 92).isNull());
    }

    void the_rendered_sheet_holds_each_icon_inside_its_crop()
    {
        BrandingArtwork artwork(BrandingArtwork::folder_reader(shipped_folder()));
        for (const char* tool : {"Shiftly", "Pixory", "Folivo", "Bundra"}) {
            // At the crop's own size, so each pixel is the crop's.
            const QImage icon = artwork.tool_icon_pixmap(tool, 92).toImage();
            QCOMPARE(icon.size(), QSize(92, 84));
            for (int x = 0; x < icon.width(); ++x) {
                // Rows 0 and 83 are the top and bottom edges of the crop. A visible pixel there
                // would mean an icon that is cut off or a neighbour reaching in; the next loop
                // checks columns 0 and 91 the same way.
                QVERIFY2(qAlpha(icon.pixel(x, 0)) == 0 && qAlpha(icon.pixel(x, 83)) == 0, tool);
            }
            for (int y = 0; y < icon.height(); ++y) {
                QVERIFY2(qAlpha(icon.pixel(0, y)) == 0 && qAlpha(icon.pixel(91, y)) == 0, tool);
            }
            // The centre has to be opaque, since a blank crop would pass the edge checks too.
            QCOMPARE(qAlpha(icon.pixel(46, 42)), 255);
        }
        const QPixmap tallyo = artwork.tool_icon_pixmap("Tallyo", 76);
        // The same proportions as a sheet crop: 84 * 76 / 92 is 69.4, so a width of 76 gives a
        // height of 69.
        QCOMPARE(tallyo.size(), QSize(76, 69));
        QCOMPARE(qAlpha(tallyo.toImage().pixel(38, 34)), 255);
        QVERIFY(!artwork.halvorn_logo(230, 143).isNull());
        for (bool dark : {false, true}) {
            // Only the height is compared, as it is the side that limits the fit in this box.
            QCOMPARE(artwork.corvane_wordmark(420, 20, dark).height(), 20);
            // The badge's transparent margin is cut away.
            const QPixmap main = artwork._main_branding_pixmap(BrandingKind::tools, dark);
            // Loaded directly from the file, so it still has its margin to compare against.
            const QImage drawn(shipped_folder() + "/cvn-integrated-tools-tm-approved-20261009.png");
            QVERIFY(main.width() < drawn.width() && main.height() < drawn.height());
            // The middle of the top row has to show something; any margin left above the badge
            // would make it transparent.
            QVERIFY(qAlpha(main.toImage().pixel(main.width() / 2, 0)) > 0);
        }
    }
};

CVN_TEST_MAIN(TestBrandingArtwork)
#include "tst_branding_artwork.moc"
