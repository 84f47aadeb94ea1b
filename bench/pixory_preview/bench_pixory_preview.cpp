// Measures how long Pixory takes to show its preview again after one step of
// the width field, with a 24-megapixel photo already loaded: the picture is
// not read again, only the two pictures are drawn at their new sizes and
// painted. Beside it, what reading the photo once costs, which a step would
// cost if the panel read the file each time.
//
//   bench_pixory_preview <empty work folder> [steps]
#include "bench_tools.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/image/image_comparison_view.h"
#include "studios/image/image_studio.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/test_environment.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <vector>

using cvn::bench::fail;

namespace {

constexpr QSize PHOTO_SIZE(6000, 4000);  // 24 megapixels
constexpr int PHOTO_QUALITY = 92;
constexpr QSize PANEL_SIZE(900, 800);
constexpr double GOAL_MS = 50;

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    const auto [work, steps] = cvn::bench::work_arguments(argc, argv, 40);

    const QString path = work + QStringLiteral("/photo.jpg");
    if (!cvn::test::photo_like_image(PHOTO_SIZE).save(path, "jpg", PHOTO_QUALITY))
        fail("cannot write " + path);

    const double read_seconds = cvn::bench::seconds_of([&] { (void)cvn::load_preview_picture(path); });
    cvn::ImageStudio panel(nullptr, nullptr, {}, false);
    panel.resize(PANEL_SIZE);
    panel.show();
    const double load_seconds = cvn::bench::seconds_of([&] {
        panel.add_paths({path});
        app.processEvents();
    });
    if (panel.preview->original_picture()->pixmap().isNull())
        fail("the photo was not previewed");

    std::vector<double> step_ms;
    for (int step = 0; step < steps; ++step) {
        step_ms.push_back(1000 * cvn::bench::seconds_of([&] {
            panel.width_spin->stepBy(-1);
            app.processEvents();
        }));
    }
    const double median_ms = cvn::bench::median(step_ms);
    const double worst_ms = *std::max_element(step_ms.begin(), step_ms.end());
    std::printf("%d × %d px JPEG: read once %.0f ms, first preview %.0f ms\n", PHOTO_SIZE.width(),
                PHOTO_SIZE.height(), 1000 * read_seconds, 1000 * load_seconds);
    std::printf("preview after a width step (%d steps): median %.1f ms, worst %.1f ms, goal under %.0f ms: %s\n",
                steps, median_ms, worst_ms, GOAL_MS, worst_ms < GOAL_MS ? "met" : "MISSED");
    return 0;
}
