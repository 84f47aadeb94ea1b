// Shiftly's conversion job end to end: images, text files and Office
// documents (through the installed LibreOffice) into one PDF, looked at with
// qpdf and poppler's tools.
#include "cvn/file_suffix.h"
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/private_temp_folder.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_inputs.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/soffice_stand_in.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <unistd.h>

using cvn::studios::DocumentConversionWorker;

namespace {

// A4 is 210 × 297 mm; at 72 points to the inch of 25.4 mm that makes 595.28 × 841.89 points.
constexpr double A4_WIDTH = 595.28;
constexpr double A4_HEIGHT = 841.89;
// The 18 mm margin of text pages in points, about 51.02. Image pages have a narrower one of their
// own.
constexpr double TEXT_MARGIN = 18 * 72 / 25.4;

// What a job's signals reported, in the order they came. The text of a completed entry is the path
// written on success and the error message on failure.
struct JobResult {
    QList<QPair<int, QString>> progress;
    QList<QPair<bool, QString>> completed;
};

// Runs a whole job on the worker's thread and returns once that thread has finished. The
// connections are direct because no event loop runs here to deliver queued calls. The slots may
// fill the result without a lock, since this thread only waits until the worker is done. Without a
// converter the choice is left to the worker.
JobResult run_job(const QStringList& sources, const QString& destination,
                  std::shared_ptr<const cvn::platform::OfficeConverter> converter = nullptr)
{
    DocumentConversionWorker worker(sources, destination, std::move(converter));
    JobResult result;
    QObject::connect(&worker, &DocumentConversionWorker::progress, &worker,
                     [&](int percent, const QString& text) { result.progress.append({percent, text}); },
                     Qt::DirectConnection);
    QObject::connect(&worker, &DocumentConversionWorker::ended, &worker,
                     [&](const cvn::JobEnd& end) {
                         result.completed.append({end.succeeded(), end.succeeded() ? worker.written() : end.message()});
                     },
                     Qt::DirectConnection);
    worker.start();
    worker.wait();
    return result;
}

// Creates the folder first, because the image writer does not. A picture that cannot be written
// ends the whole run: the tests built on it would mean nothing.
QString png(cvn::test::TempTree& tree, const QString& name, const QImage& image)
{
    const QString path = tree.path(name);
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter writer(path);
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The format has an alpha channel, which the test of a transparent pixel depends on.
QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Looks for job folders by name in the one private temp folder, hidden ones included, so a folder
// left there by an earlier job would show as well.
QStringList job_folders()
{
    return QDir(cvn::platform::private_temp_folder()).entryList({"wayfold-document-*"}, QDir::Dirs | QDir::Hidden);
}

// The Office export's message for a file named `name`, or empty on success.
QString office_failure(cvn::test::SofficeStandIn& stand_in, const QString& name)
{
    // The content is no real Office document; only the suffix of the name matters to the tests
    // that use this.
    const QString source = stand_in.tree.make_file(QStringLiteral("sources/") + name, "document");
    const cvn::platform::LibreOfficeConverter converter(stand_in.install);
    try {
        // Called directly on the test's thread, without a job around it, so the exception itself
        // arrives here.
        DocumentConversionWorker::_office_to_pdf(source, stand_in.tree.path(QStringLiteral("out.pdf")),
                                                 cvn::file_suffix(source), false, &converter);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// A photo of noise, which JPEG cannot shrink much: its file is about `side` × `side` × 2 bytes.
QString noise_jpeg(cvn::test::TempTree& tree, const QString& name, int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run, so the file size that the write test
    // builds on does not wander.
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), side);
    const QString path = tree.path(name);
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "jpg", 95))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The columns of `row` whose pixel is mostly red.
int red_run(const QImage& page, int row)
{
    int count = 0;
    for (int x = 0; x < page.width(); ++x) {
        const QColor pixel = page.pixelColor(x, row);
        // Adds one for each match. The matches need not be adjacent, so the count is the width of
        // a shape only while the red on the row is one block. The limits leave room for blurred
        // edges.
        count += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60;
    }
    return count;
}

}  // namespace

// The tests go in by two ways. Those about the job as a whole, its messages, output name and
// clean-up, use run_job or start workers themselves. Those about one kind of page call the
// worker's static _image_to_pdf, _text_to_pdf or _office_to_pdf and look at the PDF it leaves,
// which spares them the thread and the combining step.
class TestDocumentConversionWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void three_sources_become_one_pdf_in_order()
    {
        cvn::test::TempTree tree;
        const QString docx = tree.path("in/a.docx");
        QDir().mkpath(tree.path("in"));
        QVERIFY(QFile::copy(cvn::test::office_fixture(".docx"), docx));
        const QString image = png(tree, "in/b.png", filled(10, 10, qRgb(255, 0, 0)));
        const QString text = tree.make_file("in/c.txt", "third source\n");
        const QString destination = tree.path("out/Combined.pdf");

        const JobResult result = run_job({docx, image, text}, destination);
        QCOMPARE(result.completed.size(), 1);
        QVERIFY2(result.completed[0].first, qPrintable(result.completed[0].second));
        QCOMPARE(result.completed[0].second, destination);
        // The numbers fit three sources sharing the first 80 percent, rounded down: 80 × 1 / 3
        // gives 26 and 80 × 2 / 3 gives 53. Each step is reported before its source is prepared,
        // hence the 0 at the start.
        const QList<QPair<int, QString>> expected{{0, "Preparing a.docx"}, {26, "Preparing b.png"},
                                                  {53, "Preparing c.txt"}, {85, "Combining PDF pages"},
                                                  {100, "Complete"}};
        QCOMPARE(result.progress, expected);

        QCOMPARE(cvn::test::pdf_check_failure(destination), QString());
        // Each source fills one page, so page numbers below stand for positions in the source
        // list.
        QCOMPARE(cvn::test::pdf_page_count(destination), 3);
        QVERIFY(cvn::test::pdf_text(destination, 1).contains(cvn::test::WRITER_WORDS));
        QCOMPARE(cvn::test::pdf_text(destination, 2).trimmed(), QString());
        // Row 421 is the middle of an A4 page at 72 dots per inch, where the enlarged red square
        // would be 523 pixels wide.
        QVERIFY(red_run(cvn::test::pdf_page_image(destination, 2), 421) > 500);
        QVERIFY(cvn::test::pdf_text(destination, 3).contains("third source"));
        QVERIFY(!tree.exists("out/Combined.pdf.part"));
        QVERIFY2(job_folders().isEmpty(), qPrintable(job_folders().join(", ")));
    }

    void refuses_what_it_cannot_convert_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QStringList{} << "Add at least one supported non-PDF source file.";
        // The good file comes first, so the row also shows that one unsuitable source refuses the
        // whole job.
        QTest::newRow("a PDF in any case") << QStringList{"a.txt", "b.PDF"}
                                           << "Existing PDFs belong in the Folivo workflow. Shiftly converts "
                                              "supported documents and images to PDF only.";
        // %1 stands for the test's folder, whose path is known only when the row runs.
        QTest::newRow("another type") << QStringList{"a.txt", "b.xyz"} << "Unsupported file type: %1/b.xyz";
    }
    void refuses_what_it_cannot_convert()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        cvn::test::TempTree tree;
        QStringList sources;
        for (const QString& name : names)
            sources << tree.make_file(name, "text");
        const JobResult result = run_job(sources, tree.path("out.pdf"));
        // The replacement changes nothing in the rows without %1. The comparison of the whole list
        // also shows that the job ended exactly once.
        QCOMPARE(result.completed, (QList<QPair<bool, QString>>{{false, message.replace("%1", tree.path())}}));
        QVERIFY(!tree.exists("out.pdf") && !tree.exists("out.pdf.part"));
        QVERIFY(job_folders().isEmpty());
    }

    void a_missing_application_fails_the_job_and_leaves_nothing()
    {
        cvn::test::TempTree tree;
        // Points the Debian layout at a folder of the test's own that holds nothing but Writer's
        // registry file. Impress is then missing whatever the machine has installed.
        cvn::platform::LibreOfficeInstall writer_only = cvn::platform::LibreOfficeInstall::debian();
        writer_only.install_folder = tree.path("install");
        tree.make_file("install/share/.registry/writer.xcd", "<xcd/>");
        const QString text = tree.make_file("a.txt", "first");
        const QString deck = tree.make_file("deck.pptx", "not read");
        // The text file alone would convert; it is the presentation that must fail the job, and no
        // PDF of the first source may remain.
        const JobResult result = run_job({text, deck}, tree.path("out.pdf"),
                                         std::make_shared<cvn::platform::LibreOfficeConverter>(writer_only));
        QCOMPARE(result.completed,
                 (QList<QPair<bool, QString>>{{false, "LibreOffice Impress is required for Office PDF export."}}));
        QVERIFY(!tree.exists("out.pdf") && !tree.exists("out.pdf.part"));
        QVERIFY(job_folders().isEmpty());
    }

    void picks_the_application_by_suffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("application");
        QTest::newRow("odp") << "deck.odp" << "impress" << "Impress";
        QTest::newRow("pptx") << "deck.pptx" << "impress" << "Impress";
        QTest::newRow("csv") << "table.csv" << "calc" << "Calc";
        QTest::newRow("xlsx") << "table.xlsx" << "calc" << "Calc";
        QTest::newRow("rtf") << "letter.rtf" << "writer" << "Writer";
        QTest::newRow("odt") << "letter.odt" << "writer" << "Writer";
        // The suffix has to be compared without regard to case.
        QTest::newRow("upper-case DOCX") << "LETTER.DOCX" << "writer" << "Writer";
    }
    void picks_the_application_by_suffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, module);
        QFETCH(QString, application);
        // Checked from both sides: with only the expected application the export works, and with
        // only the other two it fails and names the missing one. Together they show that the
        // suffix needs this application and no other.
        cvn::test::SofficeStandIn only_it(cvn::test::STAND_IN_WRITES_PDF, {module});
        QCOMPARE(office_failure(only_it, name), QString());

        QStringList others{"writer", "calc", "impress"};
        others.removeOne(module);
        cvn::test::SofficeStandIn without_it(cvn::test::STAND_IN_WRITES_PDF, others);
        QCOMPARE(office_failure(without_it, name),
                 QStringLiteral("LibreOffice %1 is required for Office PDF export.").arg(application));
        QVERIFY2(without_it.arguments().isEmpty(), "nothing runs without the application");
    }

    void a_name_with_an_apostrophe_converts()
    {
        cvn::test::TempTree tree;
        // The apostrophe stands in the folder, the source and the output name, so each path that
        // reaches LibreOffice or the PDF step contains one.
        QDir().mkpath(tree.path("Bob's files"));
        const QString docx = tree.path("Bob's files/Bob's report.docx");
        QVERIFY(QFile::copy(cvn::test::office_fixture(".docx"), docx));
        const JobResult result = run_job({docx}, tree.path("Bob's files/Bob's report.pdf"));
        QVERIFY2(result.completed.value(0).first, qPrintable(result.completed.value(0).second));
        QVERIFY(cvn::test::pdf_text(tree.path("Bob's files/Bob's report.pdf")).contains(cvn::test::WRITER_WORDS));
        // The source and its PDF. Hidden files count too, so a lock file or a partial file left
        // behind would show.
        QCOMPARE(QDir(tree.path("Bob's files")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void never_replaces_what_is_there()
    {
        cvn::test::TempTree tree;
        const QString text = tree.make_file("a.txt", "new content");
        // This is the very name a partial file for report.pdf would take, so the job must not
        // assume that such a file is its own.
        const QString users_part = tree.make_file("report.pdf.part", "the user's own");
        const QString existing = tree.make_file("report.pdf", "an older report");

        const JobResult result = run_job({text}, tree.path("report.pdf"));
        // The name asked for is taken, so the job writes report_2.pdf and reports that path, not
        // the one it was given.
        QCOMPARE(result.completed, (QList<QPair<bool, QString>>{{true, tree.path("report_2.pdf")}}));
        QCOMPARE(tree.read("report.pdf"), QByteArray("an older report"));
        QCOMPARE(tree.read("report.pdf.part"), QByteArray("the user's own"));
        QVERIFY(cvn::test::pdf_text(tree.path("report_2.pdf")).contains("new content"));
        // The text, the user's partial file, the old report and the new one.
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files).size(), 4);

        // A failed job removes only its own partial file.
        const JobResult failed = run_job({tree.make_file("broken.png", "not an image")}, tree.path("report.pdf"));
        QCOMPARE(failed.completed.value(0).first, false);
        QCOMPARE(tree.read("report.pdf.part"), QByteArray("the user's own"));
        // Only broken.png has been added since the count of four.
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files).size(), 5);
    }

    void two_jobs_into_one_name_write_two_files()
    {
        cvn::test::TempTree tree;
        const QString first = tree.make_file("one.txt", "from the first job");
        const QString second = tree.make_file("two.txt", "from the second job");
        DocumentConversionWorker one({first}, tree.path("same.pdf"));
        DocumentConversionWorker two({second}, tree.path("same.pdf"));
        QSignalSpy one_done(&one, &DocumentConversionWorker::ended);
        QSignalSpy two_done(&two, &DocumentConversionWorker::ended);
        // Both run at the same time. If a worker only looked whether the name was free and wrote
        // later, both could settle on same.pdf and one result would be lost.
        one.start();
        two.start();
        QVERIFY(one.wait(60'000) && two.wait(60'000));
        // Keeps the event loop turning until both ends have been recorded.
        QTRY_COMPARE(one_done.count() + two_done.count(), 2);
        const QString one_path = one.written();
        const QString two_path = two.written();
        QVERIFY(one_done[0][0].value<cvn::JobEnd>().succeeded() && two_done[0][0].value<cvn::JobEnd>().succeeded());
        // Either job may get the plain name, so the paths are compared as a set.
        QCOMPARE(QSet<QString>({one_path, two_path}), QSet<QString>({tree.path("same.pdf"), tree.path("same_2.pdf")}));
        // Each worker's reported path must lead to its own text, which also rules out that the two
        // swapped or overwrote files.
        QVERIFY2(cvn::test::pdf_text(one_path).contains("from the first job"), qPrintable(cvn::test::pdf_text(one_path)));
        QVERIFY(cvn::test::pdf_text(two_path).contains("from the second job"));
    }

    void failures_are_never_reported_as_success_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message_start");
        // Starts as a PNG file does and then breaks off, so a look at the first bytes alone would
        // not find it out.
        QTest::newRow("corrupt image") << "photo.png" << QByteArray("\x89PNG garbage") << "Cannot read image";
        QTest::newRow("empty image") << "photo.jpg" << QByteArray() << "Cannot read image";
        // The empty name tells the test to use a path at which no file was made.
        QTest::newRow("missing text") << "" << QByteArray() << "Cannot read";
    }
    void failures_are_never_reported_as_success()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message_start);
        cvn::test::TempTree tree;
        const QString source = name.isEmpty() ? tree.path("gone.txt") : tree.make_file(name, content);
        const JobResult result = run_job({source}, tree.path("out.pdf"));
        QCOMPARE(result.completed.size(), 1);
        QCOMPARE(result.completed[0].first, false);
        QVERIFY2(result.completed[0].second.startsWith(message_start), qPrintable(result.completed[0].second));
        // last() needs a list that is not empty, so this relies on the job reporting a step before
        // it fails on the source.
        QVERIFY(result.progress.last().second != QStringLiteral("Complete"));
        QVERIFY(!tree.exists("out.pdf") && !tree.exists("out.pdf.part"));
    }

    void a_huge_text_file_is_refused_unread()
    {
        cvn::test::TempTree tree;
        const QString huge = tree.make_file("huge.txt", "start");
        // Growing a file this way leaves a hole that takes next to no disk space. The size is one
        // byte past the limit, the smallest that must be refused.
        QVERIFY(::truncate(QFile::encodeName(huge).constData(), DocumentConversionWorker::MAX_TEXT_SOURCE_BYTES + 1) == 0);
        const JobResult result = run_job({huge}, tree.path("out.pdf"));
        QCOMPARE(result.completed,
                 (QList<QPair<bool, QString>>{{false, "huge.txt is too large to convert: text files may be at most 8 MiB."}}));

        // Cut back to 200,000 bytes, the file is "start" followed by zero bytes. It is within the
        // limit and has to convert, zero bytes and all.
        QVERIFY(::truncate(QFile::encodeName(huge).constData(), 200'000) == 0);
        const JobResult within = run_job({huge}, tree.path("out.pdf"));
        QVERIFY2(within.completed.value(0).first, qPrintable(within.completed.value(0).second));
    }

    void image_pages_are_a4_and_fill_the_margin_box_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<double>("drawn_width");
        // The expected widths follow from a margin of 36 points on each side: 595.28 − 72 =
        // 523.28. Small pictures are enlarged to fill that box.
        QTest::newRow("10 × 10 enlarged") << QSize(10, 10) << QSizeF(A4_WIDTH, A4_HEIGHT) << 523.28;
        // Wider than high turns the page: 841.89 − 72 = 769.89 points wide. The height is half of
        // that, about 385, and fits the 523.28 available.
        QTest::newRow("wider: landscape") << QSize(40, 20) << QSizeF(A4_HEIGHT, A4_WIDTH) << 769.89;
        // Here the height is the limit: 769.89 points high, and a quarter of that wide, 192.4725.
        QTest::newRow("taller: limited by height") << QSize(10, 40) << QSizeF(A4_WIDTH, A4_HEIGHT) << 192.4725;
        QTest::newRow("large reduced") << QSize(3000, 3000) << QSizeF(A4_WIDTH, A4_HEIGHT) << 523.28;
    }
    void image_pages_are_a4_and_fill_the_margin_box()
    {
        QFETCH(QSize, pixels);
        QFETCH(QSizeF, page);
        QFETCH(double, drawn_width);
        cvn::test::TempTree tree;
        const QString image = png(tree, "i.png", filled(pixels.width(), pixels.height(), qRgb(255, 0, 0)));
        const QString pdf = tree.path("i.pdf");
        DocumentConversionWorker::_image_to_pdf(image, pdf);
        QCOMPARE(cvn::test::pdf_check_failure(pdf), QString());
        QCOMPARE(cvn::test::pdf_page_size(pdf, 1), page);
        // Two pixels to the point, so the 523.28 points of the first row become about 1046.6
        // pixels. The tolerance of two pixels below is one point.
        constexpr int DPI = 144;
        const QImage drawn = cvn::test::pdf_page_image(pdf, 1, DPI);
        QVERIFY(qAbs(red_run(drawn, drawn.height() / 2) - drawn_width * DPI / 72) <= 2);
        // Centred: as much white on the left of the middle row as on its right.
        int left = 0;
        // Red has next to no green in it, so the loop stops at the picture's left edge.
        while (left < drawn.width() && drawn.pixelColor(left, drawn.height() / 2).green() > 200)
            ++left;
        // The white on the right is what remains of the row after the left margin and the red run.
        QVERIFY(qAbs(left - (drawn.width() - left - red_run(drawn, drawn.height() / 2))) <= 2);
    }

    void a_square_image_stays_portrait_and_exif_turns_it_upright()
    {
        cvn::test::TempTree tree;
        // Only a picture wider than high turns the page; equal sides keep it upright.
        DocumentConversionWorker::_image_to_pdf(png(tree, "square.png", filled(30, 30, qRgb(0, 0, 255))), tree.path("s.pdf"));
        QCOMPARE(cvn::test::pdf_page_size(tree.path("s.pdf"), 1), QSizeF(A4_WIDTH, A4_HEIGHT));

        // Stored 40 wide and 20 high, red on the left; the tag turns it a quarter clockwise.
        QImage stored = filled(40, 20, qRgb(0, 0, 255));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                stored.setPixel(x, y, qRgb(255, 0, 0));
        const QString jpeg = tree.path("photo.jpg");
        QImageWriter writer(jpeg);
        // The writer stores the pixels as they are and records the turn in the file's orientation
        // tag, so the conversion has to apply it.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(stored));
        DocumentConversionWorker::_image_to_pdf(jpeg, tree.path("p.pdf"));
        // Turned upright the picture is 20 wide and 40 high, so the page is portrait. Taking the
        // stored 40 × 20 would have given a landscape page.
        QCOMPARE(cvn::test::pdf_page_size(tree.path("p.pdf"), 1), QSizeF(A4_WIDTH, A4_HEIGHT));
        const QImage page = cvn::test::pdf_page_image(tree.path("p.pdf"), 1);
        // A quarter turn clockwise brings the left edge to the top, so red is expected above the
        // middle and blue below it. The colour limits are loose because JPEG does not keep exact
        // values.
        const QColor top = page.pixelColor(page.width() / 2, page.height() / 2 - 100);
        const QColor bottom = page.pixelColor(page.width() / 2, page.height() / 2 + 100);
        QVERIFY2(top.red() > 200 && top.blue() < 80, qPrintable(top.name()));
        QVERIFY2(bottom.blue() > 200 && bottom.red() < 80, qPrintable(bottom.name()));
    }

    // An upright JPEG is embedded byte for byte; one its tag turns is drawn
    // from its upright pixels.
    // The file system refuses a write part way (EFBIG here, as a full disk
    // would): in a page of the job's own, or in the PDF itself.
    void a_failed_write_fails_the_job_and_leaves_nothing_data()
    {
        // The largest file allowed, as a share of one photo's size. At 0.5 a page that holds a
        // photo cannot be written. At 1.5 such a page fits, but the PDF with both photos does not.
        QTest::addColumn<double>("share");
        QTest::newRow("while a page is written") << 0.5;
        QTest::newRow("while the PDF is written") << 1.5;
    }

    void a_failed_write_fails_the_job_and_leaves_nothing()
    {
        QFETCH(double, share);
        cvn::test::TempTree tree;
        // Made before the limit is set, since it would stop these files as well. The two seeds
        // give different pictures of the same dimensions.
        const QStringList photos{noise_jpeg(tree, "in/a.jpg", 400, 1), noise_jpeg(tree, "in/b.jpg", 400, 2)};
        const qint64 photo = QFileInfo(photos[0]).size();
        QDir().mkpath(tree.path("out"));
        JobResult result;
        {
            // The limit's object lives only as long as the job; the block ends before the results
            // are examined.
            const cvn::test::FileSizeLimit full(rlim_t(photo * share));
            result = run_job(photos, tree.path("out/report.pdf"));
        }
        QCOMPARE(result.completed.size(), 1);
        QVERIFY2(!result.completed[0].first, "a write that failed reported success");
        QVERIFY(!result.completed[0].second.isEmpty());
        // Hidden files are listed too, so neither a PDF nor a partial file of any name may be
        // left.
        QCOMPARE(QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY2(job_folders().isEmpty(), qPrintable(job_folders().join(", ")));
    }

    void jpeg_pages_keep_the_file_when_they_can_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("colour") << QImage::Format_RGB32 << false << false;
        QTest::newRow("grey") << QImage::Format_Grayscale8 << false << false;
        QTest::newRow("progressive") << QImage::Format_RGB32 << true << false;
        QTest::newRow("turned by its tag") << QImage::Format_RGB32 << false << true;
    }

    void jpeg_pages_keep_the_file_when_they_can()
    {
        QFETCH(QImage::Format, format);
        QFETCH(bool, progressive);
        QFETCH(bool, sideways);
        cvn::test::TempTree tree;
        const QString jpeg = tree.path("photo.jpg");
        if (sideways) {
            // The helper takes the place of the writer below for the one row whose orientation tag
            // turns the picture.
            cvn::test::write_sideways_jpeg(jpeg, {64, 32});
        } else {
            // The writer closes the file when it goes.
            QImageWriter writer(jpeg);
            writer.setProgressiveScanWrite(progressive);
            // The conversion decides whether the file is stored in colour or in grey.
            QVERIFY(writer.write(filled(64, 32, qRgb(0, 0, 255)).convertToFormat(format)));
        }
        QFile stored(jpeg);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        // Makes sure that the file really is a JPEG before its bytes are searched for in the PDF.
        QVERIFY(bytes.startsWith("\xFF\xD8"));

        DocumentConversionWorker::_image_to_pdf(jpeg, tree.path("p.pdf"));
        QCOMPARE(cvn::test::pdf_check_failure(tree.path("p.pdf")), QString());
        // The whole file must be found in the PDF unless its tag turns it. A picture decoded and
        // compressed again would not match byte for byte, so this tells embedding from drawing.
        QCOMPARE(cvn::test::pdf_uncompressed(tree.path("p.pdf")).contains(bytes), !sideways);
        // 64 × 32 is wider than high and gives a landscape page; turned by its tag it is 32 × 64
        // and stays portrait.
        QCOMPARE(cvn::test::pdf_page_size(tree.path("p.pdf"), 1),
                 sideways ? QSizeF(A4_WIDTH, A4_HEIGHT) : QSizeF(A4_HEIGHT, A4_WIDTH));
        const QImage page = cvn::test::pdf_page_image(tree.path("p.pdf"), 1);
        const QColor top = page.pixelColor(page.width() / 2, page.height() / 2 - 100);
        const QColor bottom = page.pixelColor(page.width() / 2, page.height() / 2 + 100);
        if (sideways) {
            QVERIFY2(top.red() > 200 && top.blue() < 80, qPrintable(top.name()));
            QVERIFY2(bottom.blue() > 200 && bottom.red() < 80, qPrintable(bottom.name()));
        } else if (format == QImage::Format_Grayscale8) {
            // Blue turns into a dark grey, so the channels must be nearly equal and low. A grey
            // file read as colour would break this.
            QVERIFY2(qAbs(top.red() - top.blue()) < 8 && top.red() < 80, qPrintable(top.name()));
        } else {
            QVERIFY2(top.blue() > 200 && top.red() < 60, qPrintable(top.name()));
        }
    }

    void a_transparent_pixel_keeps_its_colour()
    {
        cvn::test::TempTree tree;
        // Alpha is 0, yet the pixel still holds red.
        const QString image = png(tree, "clear.png", filled(4, 4, qRgba(255, 0, 0, 0)));
        // Confirms that the PNG kept the colour beneath the transparency; otherwise the check of
        // the page would start from a lost colour.
        QCOMPARE(QImage(image).pixel(0, 0), qRgba(255, 0, 0, 0));
        DocumentConversionWorker::_image_to_pdf(image, tree.path("c.pdf"));
        const QImage page = cvn::test::pdf_page_image(tree.path("c.pdf"), 1);
        // Full red means that alpha is dropped. Blending with the page would have left it white.
        QCOMPARE(page.pixelColor(page.width() / 2, page.height() / 2).name(), QStringLiteral("#ff0000"));
    }

    void text_pages_show_the_source_as_text_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        // The file's name heads the page, so even an empty source gives one page with one line of
        // text.
        QTest::newRow("empty file") << "empty.txt" << QByteArray() << QStringList{"empty.txt"};
        // Tags and entities appear as typed; the text must not be taken for markup on its way to
        // the page.
        QTest::newRow("HTML tags as text") << "page.html" << QByteArray("<p>Hello &amp; <b>bye</b></p>")
                                           << QStringList{"page.html", "<p>Hello &amp; <b>bye</b></p>"};
        // CR LF counts as one line break. The runs of spaces and the tab are reduced by the
        // comparison below, so this row says nothing about their width on the page.
        QTest::newRow("Markdown as written") << "notes.md" << QByteArray("# Title\r\n* item   one\tand")
                                             << QStringList{"notes.md", "# Title", "* item one and"};
        // Drawn as ligatures, "fi" and "ffi" could come back from the PDF as single characters and
        // break searching and copying.
        QTest::newRow("no ligatures") << "fine.txt" << QByteArray("first office") << QStringList{"fine.txt", "first office"};
        // A byte that is not valid UTF-8 becomes the replacement character and does not fail the
        // job.
        QTest::newRow("invalid UTF-8") << "bytes.txt" << QByteArray("ok \xff end") << QStringList{"bytes.txt", "ok \uFFFD end"};
    }
    void text_pages_show_the_source_as_text()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        cvn::test::TempTree tree;
        const QString pdf = tree.path("t.pdf");
        DocumentConversionWorker::_text_to_pdf(tree.make_file(name, content), pdf);
        QCOMPARE(cvn::test::pdf_check_failure(pdf), QString());
        QCOMPARE(cvn::test::pdf_page_count(pdf), 1);
        QCOMPARE(cvn::test::pdf_page_size(pdf, 1), QSizeF(A4_WIDTH, A4_HEIGHT));
        QStringList shown = cvn::test::pdf_text(pdf).split('\n', Qt::SkipEmptyParts);
        // Spacing is evened out and lines of nothing but white space are removed, so only the
        // words and their order are compared.
        for (QString& line : shown)
            line = line.simplified();
        shown.removeAll(QString());
        QCOMPARE(shown, lines);
    }

    void blank_lines_keep_their_height()
    {
        cvn::test::TempTree tree;
        DocumentConversionWorker::_text_to_pdf(tree.make_file("tight.txt", "first\nlast\n"), tree.path("tight.pdf"));
        DocumentConversionWorker::_text_to_pdf(tree.make_file("loose.txt", "first\n\n\nlast\n"), tree.path("loose.pdf"));
        // The top of the word "last" on the first page, or -1 if it is not there. Should both
        // files lack it, the difference is 0 and the check still fails.
        const auto last_top = [&](const QString& pdf) {
            for (const cvn::test::PdfWord& word : cvn::test::pdf_words(tree.path(pdf), 1)) {
                if (word.text == QStringLiteral("last"))
                    return word.y_min;
            }
            return -1.0;
        };
        // Each paragraph takes its 12 pt line and 9 pt of space.
        const double added = last_top("loose.pdf") - last_top("tight.pdf");
        // Two blank lines of 12 + 9 = 21 points each must push the last line down by 42.
        QVERIFY2(qAbs(added - 2 * 21) < 0.5, qPrintable(QString::number(added)));
    }

    void long_lines_wrap_inside_the_margins()
    {
        cvn::test::TempTree tree;
        QByteArray text;
        // Each line has 40 short words, which break at spaces, and one word of 158 letters, which
        // is too long for the page width and has to be broken inside.
        for (int line = 0; line < 60; ++line)
            text += QByteArray("wrapping ").repeated(40) + "Unbroken" + QByteArray("x").repeated(150) + '\n';
        const QString pdf = tree.path("long.pdf");
        DocumentConversionWorker::_text_to_pdf(tree.make_file("long.txt", text), pdf);
        const int pages = cvn::test::pdf_page_count(pdf);
        QVERIFY(pages > 1);
        // Collects the different heights at which words start on the first page, rounded to whole
        // points so that words of one line fall together.
        QSet<int> rows;
        for (int page = 1; page <= pages; ++page) {
            QCOMPARE(cvn::test::pdf_page_size(pdf, page), QSizeF(A4_WIDTH, A4_HEIGHT));
            for (const cvn::test::PdfWord& word : cvn::test::pdf_words(pdf, page)) {
                // Sideways a word may pass the 51.02 point margin by half a point only; up and
                // down the check allows 3 points.
                QVERIFY2(word.x_min >= TEXT_MARGIN - 0.5 && word.x_max <= A4_WIDTH - TEXT_MARGIN + 0.5, qPrintable(word.text));
                QVERIFY2(word.y_min >= TEXT_MARGIN - 3 && word.y_max <= A4_HEIGHT - TEXT_MARGIN + 3,
                         qPrintable(QStringLiteral("%1 %2–%3").arg(word.text).arg(word.y_min).arg(word.y_max)));
                if (page == 1)
                    rows.insert(qRound(word.y_min));
            }
        }
        // More than twenty heights show that the wrapped text runs down the page and is not drawn
        // over itself in a few lines.
        QVERIFY(rows.size() > 20);
    }
};

CVN_TEST_MAIN(TestDocumentConversionWorker)
#include "tst_document_conversion_worker.moc"
