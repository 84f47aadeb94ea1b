// Measures Pixory's processing run, a batch of 24-megapixel JPEGs reduced to
// 25 % and written as JPEG quality 85 by ImageProcessingWorker, against
// `vips resize in.jpg out.jpg[Q=85] 0.25 --kernel lanczos3` run once per
// file, both on the same number of threads.
//
//   bench_image <empty work folder> [rounds]
#include "bench_tools.h"
#include "studios/image/image_processing_worker.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/test_environment.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

using cvn::bench::fail;

namespace {

constexpr int IMAGES = 4;
constexpr QSize PHOTO_SIZE(6000, 4000);  // 24 megapixels
constexpr int QUALITY = 85;
constexpr int PHOTO_QUALITY = 92;
constexpr double GOAL = 1.5;
// Both sides work with this many threads (the library reads it at start).
constexpr char THREADS[] = "4";

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("VIPS_CONCURRENCY", THREADS, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    const auto [work, rounds] = cvn::bench::work_arguments(argc, argv, 3);

    QStringList sources;
    for (int i = 0; i < IMAGES; ++i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(work).arg(i);
        QImage photo = cvn::test::photo_like_image(PHOTO_SIZE);
        // Each file its own pixels, so no decoder cache can help.
        photo.setPixelColor(i, i, Qt::magenta);
        if (!photo.save(path, "jpg", PHOTO_QUALITY))
            fail("cannot write " + path);
        sources << path;
    }
    std::printf("%d JPEGs of %d × %d px, %s threads\n", IMAGES, PHOTO_SIZE.width(), PHOTO_SIZE.height(), THREADS);

    int run = 0;
    const cvn::bench::Comparison result = cvn::bench::compare(
        rounds,
        [&] {
            const QString out = QStringLiteral("%1/ours%2").arg(work).arg(run++);
            cvn::ImageProcessingWorker worker(sources, out, QStringLiteral("Percentage"), 0, 0, 25, true,
                                              QStringLiteral("JPEG"), QUALITY, QStringLiteral("photo"));
            cvn::JobEnd end;
            QObject::connect(&worker, &cvn::ImageProcessingWorker::ended, &worker,
                             [&](const cvn::JobEnd& ended) { end = ended; }, Qt::DirectConnection);
            worker.start();
            worker.wait();
            if (!end.succeeded())
                fail("the run failed: " + end.message());
        },
        [&] {
            for (const QString& source : sources) {
                const QByteArray in = source.toUtf8();
                const QByteArray out = (source + QStringLiteral(".vips.jpg[Q=85]")).toUtf8();
                cvn::bench::run_tool({"vips", "resize", in.constData(), out.constData(), "0.25", "--kernel", "lanczos3"});
            }
        });
    cvn::bench::report("4 × 24 MP JPEG to 25 %", "ImageProcessingWorker", "vips resize", result, GOAL);
    return 0;
}
