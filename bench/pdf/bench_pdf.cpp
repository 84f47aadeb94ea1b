// Measures two saves of a session: a 500-page PDF added and saved by the
// vector path against `qpdf --empty --pages in.pdf -- out.pdf`, and a raster
// save of 27 Letter pages (the most one output may hold) against
// `pdftoppm -r 216 -png` of the same pages.
//
//   bench_pdf <empty work folder> [rounds]
#include "bench_tools.h"
#include "cvn/pdf/pdf_session.h"
#include "cvn/pdf/save_new.h"
#include "support/fixtures/pdf_builder.h"

#include <QApplication>
#include <QDir>
#include <QFile>

using cvn::bench::compare;
using cvn::bench::fail;
using cvn::bench::report;

namespace {

constexpr double COPY_GOAL = 1.0;    // no slower than qpdf
constexpr double RASTER_GOAL = 1.5;  // within 1.5 × pdftoppm
constexpr int COPY_PAGES = 500;
constexpr int RASTER_PAGES = 27;

QString written(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write " + path);
    return path;
}

void save_fresh(const cvn::pdf::PdfSession& session, const QString& target)
{
    QFile::remove(target);
    cvn::pdf::save_new(session, target);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto arguments = cvn::bench::work_arguments(argc, argv);
    const QDir work(arguments.work);

    const QString long_pdf = written(work.filePath("long.pdf"), cvn::test::simple_pdf(COPY_PAGES));
    const QByteArray out = QFile::encodeName(work.filePath("qpdf-out.pdf"));
    const QByteArray in = QFile::encodeName(long_pdf);
    const auto copy = compare(
        arguments.rounds,
        [&] {
            cvn::pdf::PdfSession session;
            session.add(long_pdf);
            save_fresh(session, work.filePath("ours.pdf"));
        },
        [&] { cvn::bench::run_tool({"qpdf", "--empty", "--pages", in.constData(), "--", out.constData()}); });
    report("500 pages added and saved", "save_new", "qpdf --pages", copy, COPY_GOAL);

    const QString letter = written(work.filePath("letter.pdf"), cvn::test::simple_pdf(RASTER_PAGES));
    cvn::pdf::PdfSession marked;
    marked.add(letter);
    marked.erase_regions.append({marked.pages[0].id, {100, 100, 200, 150}});
    const QByteArray letter_path = QFile::encodeName(letter);
    const QByteArray prefix = QFile::encodeName(work.filePath("page"));
    const auto raster = compare(
        arguments.rounds, [&] { save_fresh(marked, work.filePath("erased.pdf")); },
        [&] {
            cvn::bench::run_tool({"pdftoppm", "-r", "216", "-png", letter_path.constData(), prefix.constData()});
        });
    report("27 Letter pages erased", "save_new", "pdftoppm -r 216", raster, RASTER_GOAL);
    return 0;
}
