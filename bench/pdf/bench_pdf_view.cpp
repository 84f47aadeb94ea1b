// Measures Folivo's page view on a 500-page PDF of text and drawings: a file
// added until its first page is painted against `pdftoppm -r 144 -f 1 -l 1`
// (the preview's 2 pixels per point), and every page shown in turn with its
// thumbnail against `pdftoppm -r 144` of the whole file, with `-r 72`'s ratio
// beside it and the peak memory the paging added to the first page's.
//
//   bench_pdf_view <empty work folder> [rounds]
#include "bench_tools.h"
#include "studios/pdf_edit/pdf_edit_studio.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPainterPath>

#include <cstdio>

using cvn::bench::fail;
using cvn::bench::goal_at_most;
using cvn::studios::PdfEditStudio;

namespace {

// The page count of the written report and the end of the paging loop. The printed texts spell out
// 500 themselves, so a new value here has to be carried into them as well.
constexpr int PAGES = 500;
constexpr double FIRST_PAGE_GOAL = 1.0;  // no slower than pdftoppm
constexpr double PAGING_GOAL = 2.0;      // within 2 × pdftoppm
// In KiB, the unit resident_kib returns, so the two compare directly.
constexpr long MEMORY_GOAL_KIB = 100 * 1024;
// Applies to each wait_shown call on its own, not to the whole run.
constexpr int PAGE_DEADLINE_MS = 30000;

// Letter pages of wrapped text, a table of boxes and a curve, as a report reads.
void write_report(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    // At 72 dots per inch one painter unit is one point, so the 504 units of text width below are
    // 7 inches.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QString paragraph = QStringLiteral(
        "Quarterly figures for the northern region rose against the same months last year, while shipping "
        "costs and the exchange rate held most margins flat. The table below lists each site's totals. ");
    for (int page = 0; page < PAGES; ++page) {
        // The writer opens with its first page already started. Calling newPage for page 0 too
        // would leave a blank page in front and give 501.
        if (page > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
        painter.drawText(QRectF(54, 54, 504, 300), Qt::TextWordWrap, paragraph.repeated(6));
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Four columns of 126 fill the same 504 points as the text above, and eight rows
                // of 24 run from 380 to 572.
                const QRectF cell(54 + column * 126, 380 + row * 24, 126, 24);
                painter.drawRect(cell);
                // The figure differs from page to page: page 0, row 1, column 2 holds 1000 + 37 +
                // 22 = 1059.
                painter.drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignVCenter,
                                 QString::number((page + 1) * 1000 + row * 37 + column * 11));
            }
        }
        QPainterPath curve(QPointF(54, 740));
        // The first control point moves from 600 to 649 and starts over every 50 pages, so
        // neighbouring pages have different curves.
        curve.cubicTo(200, 600 + page % 50, 400, 760, 558, 620);
        painter.drawPath(curve);
        painter.drawText(QPointF(290, 770), QString::number(page + 1));
    }
}

// `field` includes its colon. From "VmRSS:   150000 kB" the label is cut off, trimming leaves
// "150000 kB", and the part before the space becomes the number. The closing fail must not return,
// since no value follows it.
long resident_kib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read /proc/self/status"));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    fail(QStringLiteral("no %1 in /proc/self/status").arg(QLatin1String(field)));
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the current resident size. Without it the
// peak would still include whatever the earlier rounds and the first page reached.
void reset_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak resident size"));
}

// Until row `row`'s page is the one shown and its thumbnail is set.
void wait_shown(PdfEditStudio& studio, int row)
{
    const QDeadlineTimer deadline(PAGE_DEADLINE_MS);
    while (!deadline.hasExpired()) {
        // The row does not exist until the added file has reached the list, so a null item means
        // keep waiting.
        const QListWidgetItem* item = studio.page_list->item(row);
        if (item && studio.page() && studio.page()->id == item->data(Qt::UserRole).toString()
            && !studio.current_image().isNull() && !item->icon().isNull()) {
            // Paints at once instead of leaving an update in the queue, so a caller's clock
            // includes the painting.
            studio.repaint();
            return;
        }
        // Returns when no event is pending, so the loop polls; running the events here is what
        // lets the studio's page and icon change at all.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    fail(QStringLiteral("page %1 was not shown").arg(row + 1));
}

// The studio is local, so each call starts with no page loaded. The clock starts after show, which
// keeps the building of the window out of the returned time.
double first_page_seconds(const QString& pdf)
{
    PdfEditStudio studio(nullptr, nullptr, {}, false);
    studio.show();
    QElapsedTimer clock;
    clock.start();
    studio.add_paths({pdf});
    wait_shown(studio, 0);
    return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto arguments = cvn::bench::work_arguments(argc, argv, 3);
    const QDir work(arguments.work);
    const QString pdf = work.filePath("report.pdf");
    write_report(pdf);
    const QByteArray in = QFile::encodeName(pdf);
    const QByteArray prefix = QFile::encodeName(work.filePath("page"));

    const auto first = cvn::bench::compare(
        arguments.rounds, [&] { first_page_seconds(pdf); },
        [&] { cvn::bench::run_tool({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-png", in.constData(),
                                    prefix.constData()}); });
    cvn::bench::report("500-page PDF to its first page painted", "add_paths", "pdftoppm -r 144 page 1", first,
                       FIRST_PAGE_GOAL);

    PdfEditStudio studio(nullptr, nullptr, {}, false);
    studio.show();
    studio.add_paths({pdf});
    wait_shown(studio, 0);
    // The baseline is read with the first page on screen and before the peak is reset, so only
    // growth during the paging counts.
    const long first_page_kib = resident_kib("VmRSS:");
    reset_peak();
    QElapsedTimer clock;
    clock.start();
    // Row 0 is already shown, so 499 page changes are timed. The next row is selected only after
    // the last one was painted, so no page can be skipped over.
    for (int row = 1; row < PAGES; ++row) {
        studio.page_list->setCurrentRow(row);
        wait_shown(studio, row);
    }
    const double paging = clock.nsecsElapsed() / 1e9;
    // A baseline of 150000 KiB and a peak of 200000 give 50000 KiB, printed as 48.8 MB and under
    // the goal of 102400 KiB.
    const long added_kib = resident_kib("VmHWM:") - first_page_kib;

    const double at_144 = cvn::bench::seconds_of(
        [&] { cvn::bench::run_tool({"pdftoppm", "-r", "144", "-png", in.constData(), prefix.constData()}); });
    const double at_72 = cvn::bench::seconds_of(
        [&] { cvn::bench::run_tool({"pdftoppm", "-r", "72", "-png", in.constData(), prefix.constData()}); });
    // Ratios are our time over the tool's, so lower is better: 30 s against 20 s prints 1.50×,
    // within the goal of 2. The 72 dpi ratio is shown without a verdict.
    std::printf("500 pages shown with thumbnails: %.2f s; pdftoppm -r 144 %.2f s: %.2f× %s; -r 72 %.2f s: %.2f×\n",
                paging, at_144, paging / at_144, goal_at_most(paging / at_144, PAGING_GOAL).constData(), at_72,
                paging / at_72);
    std::printf("peak resident size above the first page: %.1f MB %s\n", added_kib / 1024.0,
                added_kib < MEMORY_GOAL_KIB ? "(goal < 100 MB: met)" : "(goal < 100 MB: MISSED)");
    // A missed goal is only printed; the exit code stays 0.
    return 0;
}
