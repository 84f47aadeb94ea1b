// Pixory's processing run on real files: names that never replace, formats
// and suffixes, the pixels written, and every failure reported as one.
#include "studios/image/image_processing_worker.h"

#include "studios/image/image_limits.h"
#include "studios/image/image_output_file.h"
#include "cvn/platform/system_failure.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QSignalSpy>

#include <memory>

using cvn::ImageProcessingWorker;
using cvn::test::TempTree;
using cvn::test::write_flat_image;

namespace {

// The defaults describe a run that changes no sizes: Pixels with 0 × 0 keeps a 12 × 10 source at
// 12 × 10, as output_names() checks. A test sets just the fields it is about.
struct Settings {
    QString mode = QStringLiteral("Pixels");
    // 0 leaves a side open. With preserve set, a width of 20 and a height of 0 turn 60 × 30 into
    // 20 × 10.
    int width = 0;
    int height = 0;
    int percentage = 100;
    bool preserve = true;
    QString format = QStringLiteral("PNG");
    int quality = 90;
    QString filename = QStringLiteral("trip");
};

// Read written when ok is true and message when it is false. finish() fills both from one value,
// so after a failure written holds the message as its single entry.
struct Outcome {
    bool ok = false;
    QStringList written;
    QString message;
    QList<QPair<int, QString>> progress;
    int completions = 0;
};

std::unique_ptr<ImageProcessingWorker> make_worker(const QStringList& sources, const QString& folder,
                                                   const Settings& s = {})
{
    return std::make_unique<ImageProcessingWorker>(sources, folder, s.mode, s.width, s.height, s.percentage,
                                                   s.preserve, s.format, s.quality, s.filename);
}

// Runs the worker to its end while blocking the calling thread. No event loop turns meanwhile, so
// everything has to be gathered through direct connections and is read after wait() has returned.
Outcome finish(ImageProcessingWorker& worker)
{
    Outcome outcome;
    // The lambda runs in the worker's thread as it emits. A queued call would still be waiting in
    // this blocked thread when outcome is returned. Appending needs no lock because
    // outcome.progress is not read here until the thread has ended.
    QObject::connect(&worker, &ImageProcessingWorker::progress, &worker,
                     [&](int percent, const QString& text) { outcome.progress.append({percent, text}); },
                     Qt::DirectConnection);
    QSignalSpy ended(&worker, &ImageProcessingWorker::ended);
    worker.start();
    if (!worker.wait(120000))
        QTest::qFail("the run did not end", __FILE__, __LINE__);
    outcome.completions = int(ended.size());
    // Without an ended signal the outcome keeps ok false and completions 0, so a run that ends
    // silently does not pass as a success.
    if (!ended.isEmpty()) {
        const auto end = ended.first().at(0).value<cvn::JobEnd>();
        outcome.ok = end.succeeded();
        // What the run says: its outputs, or its failure's message.
        const QVariant value = end.succeeded() ? QVariant(worker.written()) : QVariant(end.message());
        outcome.written = value.toStringList();
        outcome.message = value.toString();
    }
    return outcome;
}

Outcome run(const QStringList& sources, const QString& folder, const Settings& settings = {})
{
    const auto worker = make_worker(sources, folder, settings);
    return finish(*worker);
}

// Hidden files count too, so a leftover under a dotted name would show. A folder that was never
// made gives an empty list, and sorting lets tests compare with a fixed order.
QStringList names_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QImage read_back(const QString& path)
{
    QImageReader reader(path);
    return reader.read();
}

// Compares channel by channel and ignores alpha. With the default of 12, reds of 200 and 190
// match, 200 and 187 do not.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestImageProcessingWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numbers_many_sources_and_never_replaces()
    {
        TempTree tree;
        QStringList sources;
        for (const char* name : {"a.png", "b.png", "c.png"})
            sources << write_flat_image(tree.path(QLatin1String(name)), {8, 6}, Qt::gray);
        const QString out = tree.make_folder(QStringLiteral("out"));

        const Outcome first = run(sources, out);
        QVERIFY2(first.ok, qPrintable(first.message));
        // Several sources get a number each; a lone source keeps the plain name. When trip_1.png
        // is taken, the second run appends another _2 instead of replacing it.
        QCOMPARE(first.written, QStringList({out + "/trip_1.png", out + "/trip_2.png", out + "/trip_3.png"}));
        const Outcome second = run(sources, out);
        QVERIFY2(second.ok, qPrintable(second.message));
        QCOMPARE(second.written, QStringList({out + "/trip_1_2.png", out + "/trip_2_2.png", out + "/trip_3_2.png"}));
        QCOMPARE(names_in(out).size(), 6);

        QCOMPARE(first.completions, 1);
        // Progress comes before each image as the whole percentage of images done: 1 of 3 gives 33
        // and 2 of 3 gives 66, rounded down. The 100 comes with Complete.
        const QList<QPair<int, QString>> expected{{0, "Processing a.png"}, {33, "Processing b.png"},
                                                 {66, "Processing c.png"}, {100, "Complete"}};
        QCOMPARE(first.progress, expected);
    }

    void output_names_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("the typed extension gives way") << "a.png" << "WEBP" << "trip.jpeg" << "trip.webp" << QByteArray("webp");
        QTest::newRow("keep original lower-cases the suffix") << "PHOTO.JPG" << "Keep original" << "trip" << "trip.jpg" << QByteArray("jpeg");
        // The suffix and the data are decided apart: the name takes the source's suffix in lower
        // case, the data the format the source really has. So a GIF called fake.png becomes
        // trip.png with GIF data.
        QTest::newRow("keep original follows the content") << "fake.png" << "Keep original" << "trip" << "trip.png" << QByteArray("gif");
        QTest::newRow("TIFF") << "a.png" << "TIFF" << " trip " << "trip.tiff" << QByteArray("tiff");
        QTest::newRow("BMP through Qt kept as BMP") << "a.bmp" << "Keep original" << "trip" << "trip.bmp" << QByteArray("bmp");
    }

    void output_names()
    {
        QFETCH(QString, source);
        QFETCH(QString, format);
        QFETCH(QString, filename);
        QFETCH(QString, written);
        QFETCH(QByteArray, content);
        TempTree tree;
        // "fake.png" is a GIF: the writer follows what the file is, the name its suffix.
        const char* writer = source.endsWith(".bmp") ? "bmp" : source == "fake.png" ? "gif" : source.endsWith(".JPG") ? "jpg" : "png";
        const QString path = write_flat_image(tree.path(source), {12, 10}, QColor(200, 40, 40), writer);
        Settings settings;
        settings.format = format;
        settings.filename = filename;
        // The folder out does not exist yet, so the run has to create it.
        const Outcome outcome = run({path}, tree.path(QStringLiteral("out")), settings);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(outcome.written, QStringList{tree.path("out/" + written)});
        QImageReader reader(outcome.written.first());
        QCOMPARE(reader.format(), content);
        const QImage back = reader.read();
        QCOMPARE(back.size(), QSize(12, 10));
        QVERIFY(near(back.pixelColor(5, 5), QColor(200, 40, 40), 20));
    }

    void transparent_png_becomes_white_jpeg()
    {
        TempTree tree;
        QImage image(20, 10, QImage::Format_ARGB32);
        // Qt::transparent is black with alpha 0, so merely dropping the alpha would leave the
        // right half black, not white.
        image.fill(Qt::transparent);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                image.setPixelColor(x, y, QColor(0, 0, 255));
        QVERIFY(image.save(tree.path("clear.png")));
        Settings settings;
        settings.format = QStringLiteral("JPEG");
        const Outcome outcome = run({tree.path("clear.png")}, tree.path("out"), settings);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        const QImage back = read_back(outcome.written.first());
        // JPEG works in blocks of 8 px, and the edge at x = 10 falls in the block from 8 to 15.
        // The probes at 16 and 3 lie in other blocks, away from the blur around the edge.
        QVERIFY(near(back.pixelColor(16, 5), Qt::white));
        QVERIFY(near(back.pixelColor(3, 5), QColor(0, 0, 255), 30));
    }

    void sideways_photo_is_written_upright()
    {
        TempTree tree;
        const QString photo = cvn::test::write_sideways_jpeg(tree.path("camera.jpg"), {80, 40});
        Settings settings;
        settings.mode = QStringLiteral("Percentage");
        settings.percentage = 50;
        settings.format = QStringLiteral("PNG");
        const Outcome outcome = run({photo}, tree.path("out"), settings);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QImageReader reader(outcome.written.first());
        // Turning off the reader's own rotation shows the pixels as stored, so an orientation tag
        // copied to the output could not hide sideways pixels.
        reader.setAutoTransform(false);
        const QImage back = reader.read();
        // Upright is 40 × 80; a quarter turn clockwise puts the left (red) half on top.
        QCOMPARE(back.size(), QSize(20, 40));
        // Rows 5 and 34 lie well clear of the middle at row 20, where the red and blue meet and
        // blur.
        QVERIFY(near(back.pixelColor(10, 5), Qt::red, 40));
        QVERIFY(near(back.pixelColor(10, 34), Qt::blue, 40));
    }

    void resampling_is_lanczos()
    {
        TempTree tree;
        QImage flat(60, 30, QImage::Format_RGB32);
        flat.fill(QColor(90, 140, 200));
        QVERIFY(flat.save(tree.path("flat.png")));
        QImage line(60, 30, QImage::Format_RGB32);
        line.fill(QColor(128, 128, 128));
        // Columns 30 to 32 are exactly the three source columns that column 10 stands for at a
        // third of the width, so the line's darkness gathers in that one output column.
        for (int y = 0; y < 30; ++y)
            for (int x = 30; x < 33; ++x)
                line.setPixelColor(x, y, QColor(20, 20, 20));
        QVERIFY(line.save(tree.path("line.png")));
        Settings settings;
        settings.width = 20;  // a third
        const Outcome outcome = run({tree.path("flat.png"), tree.path("line.png")}, tree.path("out"), settings);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));

        const QImage small_flat = read_back(outcome.written.at(0));
        QCOMPARE(small_flat.size(), QSize(20, 10));
        // A filter whose weights add up to one leaves an even colour exactly as it was, so no
        // tolerance is allowed.
        for (int x = 0; x < 20; ++x)
            QCOMPARE(small_flat.pixelColor(x, 5), QColor(90, 140, 200));
        // Lanczos rings: columns near the dark one come out brighter than the
        // grey around them, which Qt's smooth scaling never does.
        const QImage small_line = read_back(outcome.written.at(1));
        const auto brightest = [](const QImage& image) {
            int most = 0;
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, image.pixelColor(x, 5).red());
            return most;
        };
        QVERIFY(small_line.pixelColor(10, 5).red() < 60);
        QVERIFY(brightest(small_line) > 128);
        QCOMPARE(small_line.pixelColor(2, 5).red(), 128);
        QCOMPARE(brightest(line.scaled(20, 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 128);
    }

    void large_photo_is_processed()
    {
        TempTree tree;
        // 45 megapixels, past Qt's own reader limit.
        const QString photo = write_flat_image(tree.path("big.jpg"), {8200, 5500}, QColor(60, 120, 180), "jpg");
        Settings settings;
        settings.mode = QStringLiteral("Percentage");
        settings.percentage = 25;
        settings.format = QStringLiteral("JPEG");
        const Outcome outcome = run({photo}, tree.path("out"), settings);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(QImageReader(outcome.written.first()).size(), QSize(2050, 1375));
    }

    void refuses_huge_images_before_allocating_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("bomb");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QString>("expected");
        // 60,000 × 60,000 is 3600 megapixels, refused by the reading limit from what the file
        // declares.
        QTest::newRow("a small PNG declaring 60,000 × 60,000 px") << QSize(60000, 60000) << true << "Pixels" << 0
            << "“x.png” declares 60000 × 60000 px, more than the 200 megapixels Pixory reads.";
        // The source's 25 megapixels are within the reading limit; ten times each side gives 2500,
        // past the writing limit. The two limits have separate messages.
        QTest::newRow("1,000 % of 5,000 × 5,000") << QSize(5000, 5000) << false << "Percentage" << 1000
            << "“x.png” would become 50000 × 50000 px, more than the 200 megapixels Pixory writes.";
        QTest::newRow("a 50,000 × 50,000 stretch") << QSize(10, 10) << false << "Pixels" << 50000
            << "“x.png” would become 50000 × 50000 px, more than the 200 megapixels Pixory writes.";
    }

    void refuses_huge_images_before_allocating()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, bomb);
        QFETCH(QString, mode);
        QFETCH(int, amount);
        QFETCH(QString, expected);
        TempTree tree;
        const QString path = bomb ? cvn::test::write_png_declaring(tree.path("x.png"), stored)
                                  : write_flat_image(tree.path("x.png"), stored, Qt::darkGreen);
        if (bomb)
            QVERIFY(QFileInfo(path).size() < 300);
        Settings settings;
        settings.mode = mode;
        settings.percentage = mode == "Percentage" ? amount : 100;
        // The amount goes to the fields the mode uses; the others stay at neutral values. With
        // preserve off, both sides are taken as given.
        settings.width = settings.height = mode == "Pixels" ? amount : 0;
        settings.preserve = false;
        QElapsedTimer timer;
        // Started after the source is written, so making the 5000 × 5000 picture does not count
        // against the limit.
        timer.start();
        const Outcome outcome = run({path}, tree.path("out"), settings);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, expected);
        QVERIFY2(timer.elapsed() < 10000, "refused only after decoding");
        QVERIFY(names_in(tree.path("out")).isEmpty());
    }

    void failures_end_the_run_data()
    {
        QTest::addColumn<QString>("name");
        // Holds the file's bytes, except that "truncate" asks for a JPEG cut in half and the TGA
        // row ignores it.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not an image") << "x.png" << QByteArray("not an image at all") << "PNG"
                                      << "Unable to read “x.png”: it is not an image Pixory can open.";
        QTest::newRow("an empty file") << "x.jpg" << QByteArray() << "JPEG"
                                       << "Unable to read “x.jpg”: it is not an image Pixory can open.";
        QTest::newRow("no writer for the kept format") << "x.tga" << QByteArray() << "Keep original"
                                                       << "Unable to write “x.tga”: Pixory cannot write TGA images.";
        QTest::newRow("a truncated JPEG") << "x.jpg" << QByteArray("truncate") << "PNG"
                                          << "Unable to process “x.jpg”: ";
    }

    void failures_end_the_run()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        TempTree tree;
        const QString good = write_flat_image(tree.path("good.png"), {10, 10}, Qt::red);
        QString bad = tree.path(name);
        if (name.endsWith(".tga")) {
            // Qt reads TGA but writes none; a TGA is made by hand.
            QByteArray tga(18, '\0');
            tga[2] = 2;
            tga[12] = 10;
            tga[14] = 10;
            // 24 bits are the 3 bytes per pixel below, and the two 10s its sides; they have to
            // change together, or the pixel data would not match the header.
            tga[16] = 24;
            tga += QByteArray(10 * 10 * 3, '\x40');
            // The text has 17 characters; a length of 18 takes in the literal's closing zero byte,
            // which belongs to the footer.
            tga += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(tga);
        } else if (content == "truncate") {
            write_flat_image(bad, {600, 400}, Qt::blue, "jpg");
            // Half a JPEG still has its header, so the file opens and fails later, while decoding;
            // that is why its message says "process" and not "read".
            QFile::resize(bad, QFileInfo(bad).size() / 2);
        } else {
            tree.make_file(name, content);
        }
        Settings settings;
        settings.format = format;
        const Outcome outcome = run({good, bad}, tree.path("out"), settings);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.completions, 1);
        QVERIFY2(outcome.message.startsWith(expected), qPrintable(outcome.message));
        QVERIFY(outcome.progress.last().second != "Complete");
        // The image before the failure stays; the failed one leaves nothing.
        const QString kept_suffix = format == "Keep original" ? ".png" : format == "JPEG" ? ".jpg" : ".png";
        // Two sources were asked for, so the survivor is numbered trip_1; its suffix comes from
        // good.png or from the chosen format. A leftover .part file would show up here as well.
        QCOMPARE(names_in(tree.path("out")), QStringList{"trip_1" + kept_suffix});
    }

    void failed_write_leaves_no_part()
    {
        TempTree tree;
        const QString photo = tree.path("photo.png");
        // Saved before the limit applies. The picture needs detail, because a flat one could
        // compress to less than 4096 bytes and be written without failing.
        QVERIFY(cvn::test::photo_like_image({400, 300}).save(photo));
        const QString out = tree.make_folder("out");
        Outcome outcome;
        {
            const cvn::test::FileSizeLimit full(4096);
            outcome = run({photo}, out);
        }
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.message.startsWith("Unable to process “photo.png”: "), qPrintable(outcome.message));
        QVERIFY(names_in(out).isEmpty());
    }

    void a_users_part_file_is_left_alone()
    {
        TempTree tree;
        const QString source = write_flat_image(tree.path("a.png"), {10, 10}, Qt::red);
        tree.make_file("out/trip.png.part", "mine");
        // trip.png itself is free, but writing it would go through trip.png.part, which belongs to
        // the user; the run moves on to trip_2.png instead.
        const Outcome outcome = run({source}, tree.path("out"));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(outcome.written, QStringList{tree.path("out/trip_2.png")});
        QCOMPARE(tree.read("out/trip.png.part"), QByteArray("mine"));
        QCOMPARE(names_in(tree.path("out")), QStringList({"trip.png.part", "trip_2.png"}));
    }

    void two_runs_into_one_folder_write_distinct_files()
    {
        TempTree tree;
        const QString red = write_flat_image(tree.path("red.png"), {300, 300}, Qt::red);
        const QString blue = write_flat_image(tree.path("blue.png"), {300, 300}, Qt::blue);
        for (int round = 0; round < 5; ++round) {
            const QString out = tree.make_folder("out" + QString::number(round));
            const auto first = make_worker({red}, out);
            const auto second = make_worker({blue}, out);
            QSignalSpy first_done(first.get(), &ImageProcessingWorker::ended);
            QSignalSpy second_done(second.get(), &ImageProcessingWorker::ended);
            // Both runs are started before either is awaited, so they may compete for trip.png.
            // Five rounds give them more chances to collide.
            first->start();
            second->start();
            QVERIFY(first->wait(60000) && second->wait(60000));
            QVERIFY(first_done.first().at(0).value<cvn::JobEnd>().succeeded()
                    && second_done.first().at(0).value<cvn::JobEnd>().succeeded());
            const QString red_out = first->written().first();
            const QString blue_out = second->written().first();
            QVERIFY(red_out != blue_out);
            // Either run may win the plain name, so the two names are checked together and the
            // colours through each worker's own written().
            QCOMPARE(names_in(out), QStringList({"trip.png", "trip_2.png"}));
            QCOMPARE(read_back(red_out).pixelColor(150, 150), QColor(Qt::red));
            QCOMPARE(read_back(blue_out).pixelColor(150, 150), QColor(Qt::blue));
        }
    }

    void output_file_moves_on_and_reports_a_failed_move()
    {
        TempTree tree;
        const QString out = tree.make_folder("out");
        {
            // The constructor already creates the .part file, which holds the place while the
            // image is written; the remove() further down depends on that.
            cvn::ImageOutputFile output(out, "trip", ".png");
            QCOMPARE(output.part_path(), out + "/trip.png.part");
            // Someone takes the name while the image is written.
            tree.make_file("out/trip.png", "theirs");
            // publish() picks another name when the first has been taken meanwhile, and leaves the
            // other file's content alone.
            QCOMPARE(output.publish(), out + "/trip_2.png");
        }
        QCOMPARE(tree.read("out/trip.png"), QByteArray("theirs"));
        {
            cvn::ImageOutputFile output(out, "gone", ".png");
            QVERIFY(QFile::remove(output.part_path()));
            // With the part file gone there is nothing to move, and this has to surface as an
            // exception instead of a name with no file behind it.
            QVERIFY_THROWS_EXCEPTION(cvn::platform::SystemFailure, output.publish());
        }
        QCOMPARE(names_in(out), QStringList({"trip.png", "trip_2.png"}));
    }

    void a_cancelled_run_writes_nothing_more()
    {
        TempTree tree;
        const QString source = write_flat_image(tree.path("a.png"), {4, 4}, Qt::red);
        const auto worker = make_worker({source, source}, tree.path("out"));
        // Cancelled before finish() starts the thread: the request has to survive start(), and the
        // run still reports an end with a message.
        worker->cancel();
        const Outcome outcome = finish(*worker);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("Image processing cancelled. Completed images remain."));
        QVERIFY(names_in(tree.path("out")).isEmpty());
    }

    void refuses_a_name_leaving_the_folder()
    {
        TempTree tree;
        const QString source = write_flat_image(tree.path("a.png"), {4, 4}, Qt::red);
        Settings settings;
        // From out this would land one folder up as escape.png, which is where the last check
        // looks.
        settings.filename = QStringLiteral("../escape");
        const Outcome outcome = run({source}, tree.path("out"), settings);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("Enter a file name without “/” for the outputs."));
        QVERIFY(!tree.exists("escape.png"));
    }
};

CVN_TEST_MAIN(TestImageProcessingWorker)
#include "tst_image_processing_worker.moc"
