// Measures Shiftly's conversion job making one PDF of 50 generated
// 12-megapixel JPEGs against `img2pdf --pagesize A4` on the same files, and
// sets the two PDFs' sizes side by side.
//
//   bench_shiftly <empty work folder> [rounds]
#include "bench_tools.h"
#include "studios/document/document_conversion_worker.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/test_environment.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

using cvn::bench::fail;

namespace {

constexpr int IMAGES = 50;
constexpr QSize PHOTO_SIZE(4000, 3000);  // 12 megapixels
constexpr int PHOTO_QUALITY = 90;
// Upper limit for both ratios printed, time and file size, each ours over img2pdf's.
constexpr double GOAL = 2.0;

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    const auto [work, rounds] = cvn::bench::work_arguments(argc, argv, 3);

    const QImage photo = cvn::test::photo_like_image(PHOTO_SIZE);
    QStringList sources;
    // Owns the bytes of the paths. The command built for each run only points into them, so this
    // must outlive compare and stay unchanged during it.
    std::vector<QByteArray> arguments{"img2pdf", "--pagesize", "A4", "-o", (work + "/theirs.pdf").toUtf8()};
    for (int i = 0; i < IMAGES; ++i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(work).arg(i, 2, 10, QChar(u'0'));
        // A shallow copy: setPixelColor detaches it, so photo stays as it was and each image
        // differs from it at (i, i) only.
        QImage own = photo;
        // Each file its own pixels, so no cache can help.
        own.setPixelColor(i, i, Qt::magenta);
        if (!own.save(path, "jpg", PHOTO_QUALITY))
            fail("cannot write " + path);
        sources << path;
        arguments.push_back(path.toUtf8());
    }
    std::printf("%d JPEGs of %d × %d px\n", IMAGES, PHOTO_SIZE.width(), PHOTO_SIZE.height());

    int run = 0;
    QString ours_pdf;
    const cvn::bench::Comparison result = cvn::bench::compare(
        rounds,
        [&] {
            // The warm-up counts too: 3 rounds write ours0.pdf to ours3.pdf, and ours_pdf ends as
            // the last one, whose size is read below.
            ours_pdf = QStringLiteral("%1/ours%2.pdf").arg(work).arg(run++);
            cvn::studios::DocumentConversionWorker worker(sources, ours_pdf);
            cvn::JobEnd end;
            // A direct connection fills end at the moment of the signal. This thread runs no event
            // loop between start and wait, so a queued call would not have arrived when end is
            // read.
            QObject::connect(&worker, &cvn::studios::DocumentConversionWorker::ended, &worker,
                             [&](const cvn::JobEnd& ended) { end = ended; }, Qt::DirectConnection);
            worker.start();
            worker.wait();
            if (!end.succeeded())
                fail("the run failed: " + end.message());
        },
        [&] {
            std::vector<const char*> command;
            // No null is added at the end here, because run_tool_measured appends it.
            for (const QByteArray& argument : arguments)
                command.push_back(argument.constData());
            cvn::bench::run_tool(command);
        });
    cvn::bench::report("50 × 12 MP JPEG into one PDF", "DocumentConversionWorker", "img2pdf", result, GOAL);

    const double ours_mib = QFileInfo(ours_pdf).size() / 1048576.0;
    const double theirs_mib = QFileInfo(work + "/theirs.pdf").size() / 1048576.0;
    const double ratio = ours_mib / theirs_mib;
    std::printf("PDF size: DocumentConversionWorker %.1f MiB, img2pdf %.1f MiB, ratio %.2f %s\n", ours_mib, theirs_mib,
                ratio, cvn::bench::goal_at_most(ratio, GOAL).constData());
    return 0;
}
