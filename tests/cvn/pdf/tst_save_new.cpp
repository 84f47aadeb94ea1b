// Saving new files: never over a source or an existing file, the raster
// erase, the checklist and the staged publish.
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/raw_pdf.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include "cvn/errors.h"
#include "cvn/pdf/flattened_checks.h"
#include "cvn/pdf/pdf_bytes.h"
#include "cvn/pdf/replacement_pdf.h"
#include "cvn/pdf/save_new.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QCryptographicHash>
#include <QDir>

#include <cerrno>
#include <sys/stat.h>

using namespace cvn::pdf;
using cvn::test::PdfBuilder;

namespace {

// Letter pages painted black all over, so every cleared pixel shows.
QByteArray inked_pages(int pages)
{
    // The builder is local to the call, so the handles made from it must not leave this function.
    // Only the finished bytes do.
    PdfBuilder builder;
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = builder.add_page();
        // The stream has to be created in the builder's own QPDF, since the page that refers to it
        // lives there. "0 g" picks black and "re f" fills the full 612 by 792 points, leaving no
        // white margin that could pass for a cleared area.
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&builder.pdf(), "0 g 0 0 612 792 re f\n"));
    }
    return builder.bytes();
}

// Turns success and refusal into one string, so a data row can expect either "ok" or an exact
// message. Only cvn::UserError is caught; an exception of another type leaves this helper and
// fails the test.
QString failure_of(auto&& action)
{
    try {
        action();
        return QStringLiteral("ok");
    } catch (const cvn::UserError& error) {
        return error.message();
    }
}

QStringList staged_files(const QString& folder)
{
    // The staged names begin with a dot, so QDir::Hidden is needed. Without it the list would be
    // empty even with a staged file left behind, and the checks for leftovers would prove nothing.
    return QDir(folder).entryList({".cvn-redaction-*"}, QDir::Files | QDir::Hidden);
}

mode_t expected_mode()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once. The mask
    // belongs to the whole process: a file created between the two calls would get too wide a
    // mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The mode an ordinary newly created file gets: with a mask of 022, 0666 becomes 0644.
    return 0666 & ~mask;
}

mode_t mode_of(const QString& path)
{
    // The struct starts zeroed, so a path that cannot be read gives mode 0 and fails the
    // comparison with expected_mode().
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    // Drops the file type bits and keeps the nine permission bits.
    return status.st_mode & 0777;
}

// One decoded page raster: three bytes per pixel, rows stored one after the other without padding,
// the top row first.
struct PageImage {
    int width = 0;
    int height = 0;
    QByteArray rgb;
    bool white(int x, int y) const
    {
        // The row offset is computed as qsizetype so that large images do not overflow int.
        // Nothing checks the range, so x and y must lie inside the image. In a 1836 pixel wide
        // image, pixel (1, 2) starts at byte (2 * 1836 + 1) * 3 = 11019.
        const char* pixel = rgb.constData() + (qsizetype(y) * width + x) * 3;
        // char may be signed, in which case a byte of 255 reads as -1; the casts make the
        // comparison hold on every platform.
        return uchar(pixel[0]) == 255 && uchar(pixel[1]) == 255 && uchar(pixel[2]) == 255;
    }
};

// Collects the images in page order, so for a flattened file with one image per page the list
// index is the page index. A page without images adds nothing, which is why callers check the size
// first.
QList<PageImage> page_images(const QByteArray& bytes)
{
    const OwnedPdf pdf = parsed_own_bytes(bytes);
    QList<PageImage> images;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
        for (auto& [name, image] : page.getImages()) {
            // This level undoes general filters such as Flate but not lossy ones such as JPEG, so
            // the test relies on the pages being stored losslessly.
            const auto data = image.getStreamData(qpdf_dl_generalized);
            // QByteArray copies the buffer here; the shared pointer that owns the decoded data
            // ends with this round of the loop.
            images.append({int(image.getDict().getKey("/Width").getIntValue()),
                           int(image.getDict().getKey("/Height").getIntValue()),
                           QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()))});
        }
    }
    return images;
}

// Has the shape of link(): it returns -1 and leaves the reason in errno. Handed to save_new, it
// makes the publishing step fail without needing a special file system.
int failing_link(const char*, const char*)
{
    errno = EPERM;
    return -1;
}

}  // namespace

// Lets Box be used as a column type by QTest::addColumn and QFETCH. It has to stand outside any
// namespace and before the first such use.
Q_DECLARE_METATYPE(cvn::pdf::Box)

class TestSaveNew : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each destination is appended to the tree's folder and a slash, so "/source.pdf" ends up as
    // "//source.pdf". The first three rows spell the source in different ways; a plain comparison
    // of path strings would miss them.
    void never_writes_over_a_source_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("expected");
        QTest::newRow("through ./") << "./source.pdf" << NEVER_OVERWRITTEN;
        QTest::newRow("through //") << "/source.pdf" << NEVER_OVERWRITTEN;
        QTest::newRow("through a symlink") << "link.pdf" << NEVER_OVERWRITTEN;
        // This row expects a file system that tells letter case apart. It also guards against a
        // refusal that compares names too loosely.
        QTest::newRow("other letter case is another file") << "Source.pdf" << "ok";
    }

    void never_writes_over_a_source()
    {
        QFETCH(QString, destination);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        const QString source = tree.make_file("source.pdf", cvn::test::simple_pdf(1));
        QVERIFY(QFile::link(source, tree.path("link.pdf")));
        PdfSession session;
        session.add(source);
        // Taken before the save and compared afterwards in every row, so even the row that
        // succeeds must leave the source as it was.
        const QByteArray before = tree.read("source.pdf");
        QCOMPARE(failure_of([&] { save_new(session, tree.path() + "/" + destination); }), expected);
        QCOMPARE(tree.read("source.pdf"), before);
    }

    void never_replaces_an_existing_file()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("source.pdf", cvn::test::simple_pdf(2)));
        const QString target = tree.path("out.pdf");
        QCOMPARE(save_new(session, target), target);
        // Comparing hashes keeps the output short when the check fails, where whole PDF files
        // would fill the log.
        const QByteArray first = QCryptographicHash::hash(tree.read("out.pdf"), QCryptographicHash::Sha256);
        QCOMPARE(mode_of(target), expected_mode());
        QVERIFY(cvn::test::passes_qpdf_check(tree.read("out.pdf")));
        // Changes the session so that a second save would produce other bytes. Without this, an
        // overwrite with equal content could go unnoticed by the hash check below.
        session.rotate({session.pages[0].id});
        // The system's own text for EEXIST.
        QCOMPARE(failure_of([&] { save_new(session, target); }), QStringLiteral("File exists"));
        QCOMPARE(QCryptographicHash::hash(tree.read("out.pdf"), QCryptographicHash::Sha256), first);
    }

    void clears_the_marked_pixels()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("ink.pdf", inked_pages(1)));
        // The box is in PDF points with the origin at the bottom left, while PageImage counts rows
        // from the top. The expected pixels below come from that flip.
        session.erase_regions.append({session.pages[0].id, {100, 100, 200, 150}});
        const QString target = save_new(session, tree.path("erased.pdf"));
        const QByteArray bytes = tree.read("erased.pdf");
        QString report;
        QVERIFY2(cvn::test::passes_qpdf_check(bytes, &report), qPrintable(report));
        QCOMPARE(cvn::test::pdfinfo_pages(bytes), 1);
        QCOMPARE(mode_of(target), expected_mode());
        // After a successful save the staged name must be gone too, leaving only the target.
        QVERIFY(staged_files(tree.path()).isEmpty());
        const QList<PageImage> images = page_images(bytes);
        QCOMPARE(images.size(), 1);
        const PageImage& image = images[0];
        // Three pixels per point: 612 * 3 = 1836 and 792 * 3 = 2376.
        QCOMPARE(QSize(image.width, image.height), QSize(1836, 2376));
        // Horizontally the box covers pixels 100 * 3 = 300 up to 200 * 3 = 600, the end excluded.
        // Vertically it runs from (792 - 150) * 3 = 1926 up to (792 - 100) * 3 = 2076. One more
        // pixel is cleared on each side, giving 299 to 600 and 1925 to 2076, both ends included.
        for (int y = 1925; y <= 2076; y += 5)
            for (int x = 299; x <= 600; x += 7)
                QVERIFY2(image.white(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        // The loop's rows go 1925, 1930 and so on up to 2075, so the last cleared row, 2076, is
        // only reached here.
        QVERIFY(image.white(600, 2076) && image.white(299, 1925));
        // One pixel further out the ink must remain on all four sides. This pins the margin to
        // exactly one pixel, so clearing too much fails as well as clearing too little.
        QVERIFY(!image.white(298, 2000) && !image.white(601, 2000));
        QVERIFY(!image.white(450, 1924) && !image.white(450, 2077));
        const OwnedPdf pdf = parsed_own_bytes(bytes);
        QPDFObjectHandle info = pdf->getTrailer().getKey("/Info");
        QCOMPARE(info.getKey("/Title").getUTF8Value(), std::string("Redacted copy"));
        QCOMPARE(info.getKey("/Creator").getUTF8Value(), std::string("Corvane Folivo prototype"));
        QVERIFY(!QPDFPageDocumentHelper(*pdf).getAllPages()[0].getObjectHandle().hasKey("/Rotate"));
        QVERIFY(cvn::test::extracted_text(bytes).trimmed().isEmpty());
        // Two builds of the same session must match byte for byte, so nothing that changes from
        // run to run, such as a time or a random id, may get into the output.
        QCOMPARE(build_replacement_pdf(session, session.erase_regions), build_replacement_pdf(session, session.erase_regions));
    }

    void rasterizes_extracts_of_a_marked_session()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("ink.pdf", inked_pages(3)));
        // The mark sits on the third page, which the extract below leaves out.
        session.erase_regions.append({session.pages[2].id, {100, 100, 200, 150}});
        save_new(session, tree.path("first-two.pdf"), QSet<QString>{session.pages[0].id, session.pages[1].id});
        const QList<PageImage> images = page_images(tree.read("first-two.pdf"));
        // Both extracted pages come back as images although neither is marked: one mark anywhere
        // in the session is enough to rasterize whatever is saved from it.
        QCOMPARE(images.size(), 2);
        for (const PageImage& image : images) {
            // Samples a coarse grid instead of millions of pixels. White at one of these points
            // would mean that the third page's box had been applied to the wrong page.
            for (int y = 0; y < image.height; y += 97)
                for (int x = 0; x < image.width; x += 89)
                    QVERIFY(!image.white(x, y));
        }
    }

    void refuses_bad_regions_data()
    {
        QTest::addColumn<Box>("region");
        QTest::addColumn<QString>("expected");
        // Comparisons with NaN are false, so a check of the form "x1 <= x0" would let it through;
        // finiteness needs its own test.
        QTest::newRow("not finite") << Box{qQNaN(), 0, 10, 10} << "Choose a finite redaction rectangle.";
        QTest::newRow("no width") << Box{10, 10, 10, 20} << "Choose an area with positive width and height.";
        // The page is 612 points wide. An overshoot of 0.02 is refused here and one of 0.009 is
        // accepted in the next row, so the tolerance lies between the two.
        QTest::newRow("outside") << Box{600, 10, 612.02, 20} << "The selected area must be inside the page.";
        QTest::newRow("within the tolerance") << Box{600, 10, 612.009, 20} << "ok";
    }

    void refuses_bad_regions()
    {
        QFETCH(Box, region);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("ink.pdf", inked_pages(1)));
        session.erase_regions.append({session.pages[0].id, region});
        QCOMPARE(failure_of([&] { save_new(session, tree.path("out.pdf")); }), expected);
        // The target may exist in the accepted case only; a refused region must not leave a
        // partial file.
        QCOMPARE(QFile::exists(tree.path("out.pdf")), expected == QLatin1String("ok"));
        QVERIFY(staged_files(tree.path()).isEmpty());
    }

    void refuses_a_renderer_size_off_the_selection()
    {
        PdfBuilder builder;
        // The crop box is 1.5 points wider than the media box.
        builder.add_page({0, 0, 612, 792}, cvn::test::PdfBox{0, 0, 613.5, 792});
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("wide.pdf", builder.bytes()));
        session.erase_regions.append({session.pages[0].id, {10, 10, 20, 20}});
        // Read as the renderer reads it: clipped to the media box.
        QCOMPARE(session.pages[0].crop, (Box{0, 0, 612, 792}));
        QCOMPARE(failure_of([&] { save_new(session, tree.path("ok.pdf")); }), QStringLiteral("ok"));
        // Alters the stored page by hand so that it no longer agrees with what the renderer
        // produces. The save just above shows that the same session is fine until this line.
        session.pages[0].crop.x1 = 613.5;
        QCOMPARE(failure_of([&] { save_new(session, tree.path("out.pdf")); }),
                 QStringLiteral("PDF rendering failed: page dimensions differ from the selection."));
    }

    void stops_a_job_past_the_pixel_budget()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("long.pdf", cvn::test::simple_pdf(100)));
        // Only the first page is marked, yet the budget has to cover all pages to be saved,
        // because all of them are rasterized.
        session.erase_regions.append({session.pages[0].id, {10, 10, 20, 20}});
        // 27 Letter pages take 117,786,816 pixels; the 28th goes past 120,000,000.
        PdfSession twenty_seven = session;
        // Keeps the first page, and with it the one marked region, so the shorter job is still a
        // valid erase and differs in length alone.
        twenty_seven.pages = session.pages.mid(0, 27);
        QVERIFY(!build_replacement_pdf(twenty_seven, twenty_seven.erase_regions).isEmpty());
        QCOMPARE(failure_of([&] { save_new(session, tree.path("out.pdf")); }),
                 QStringLiteral("PDF is too large for verified prototype rendering."));
        QVERIFY(!QFile::exists(tree.path("out.pdf")));
        QVERIFY(staged_files(tree.path()).isEmpty());
    }

    void saves_an_erased_copy_again_through_the_checklist()
    {
        cvn::test::TempTree tree;
        PdfSession first;
        first.add(tree.make_file("ink.pdf", inked_pages(1)));
        first.erase_regions.append({first.pages[0].id, {100, 100, 200, 150}});
        save_new(first, tree.path("erased.pdf"));

        PdfSession again;
        again.add(tree.path("erased.pdf"));
        // Adding the file is enough to recognize an earlier erased copy; nothing in this session
        // was marked by hand.
        QVERIFY(again.prototype_redacted);
        // This session has no erase regions, so the file does not go through the raster erase a
        // second time.
        save_new(again, tree.path("again.pdf"));
        QCOMPARE(cvn::test::pdfinfo_pages(tree.read("again.pdf")), 1);
        QVERIFY(staged_files(tree.path()).isEmpty());
        const OwnedPdf pdf = parsed_own_bytes(tree.read("again.pdf"));
        // The creator entry has to survive the second save, or the new copy would no longer be
        // recognized when it is opened later.
        QCOMPARE(pdf->getTrailer().getKey("/Info").getKey("/Creator").getUTF8Value(),
                 std::string("Corvane Folivo prototype"));

        // A recognized copy cannot be rasterized again, and this holds even with an empty list of
        // regions.
        QCOMPARE(failure_of([&] { build_replacement_pdf(again, {}); }), ONE_PASS);
        // The added text needs a font in the output, which the checklist refuses. The refusal
        // comes before publishing, so neither target nor staged file remains.
        again.pages[0].overlays.append({"text", {100, 100, 200, 22}, "Added", {}, "t"});
        QCOMPARE(failure_of([&] { save_new(again, tree.path("text.pdf")); }), flattened_texts::FONT);
        QVERIFY(!QFile::exists(tree.path("text.pdf")));
        QVERIFY(staged_files(tree.path()).isEmpty());
    }

    void reports_a_failed_link_and_leaves_nothing()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("ink.pdf", inked_pages(1)));
        session.erase_regions.append({session.pages[0].id, {100, 100, 200, 150}});
        // nullopt saves all pages; the last argument replaces the call that gives the staged file
        // its final name. The expected message is the system's text for EPERM.
        QCOMPARE(failure_of([&] { save_new(session, tree.path("out.pdf"), std::nullopt, failing_link); }),
                 QStringLiteral("Operation not permitted"));
        QVERIFY(!QFile::exists(tree.path("out.pdf")));
        QVERIFY(staged_files(tree.path()).isEmpty());
    }

    void verifies_each_rule_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("expected");
        const QByteArray page = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        // Objects are numbered in list order: 1 is the catalog, 2 the page tree, 3 the page, and
        // the entries of `more` start at 4. References such as "4 0 R" in the rows below rely on
        // this.
        const auto doc = [&](const QByteArray& catalog_extra, const QByteArray& page_extra,
                             const QByteArrayList& more = {}) {
            return cvn::test::raw_pdf(QByteArrayList{"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>", page,
                                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " +
                                                         page_extra + " >>"} +
                                      more);
        };
        const QByteArray clean = doc("", "");
        QTest::newRow("clean") << clean << 1 << "ok";
        // The clean file with a second end marker appended; everything before it is unchanged, so
        // only the revision rule can object.
        QTest::newRow("two revisions") << clean + "startxref\n9\n%%EOF\n" << 1 << flattened_texts::REVISIONS;
        // The same clean bytes, but the caller expects two pages.
        QTest::newRow("page count") << clean << 2 << flattened_texts::PAGES;
        // The dictionary is empty and still refused: for this key, being present is what counts.
        // Outlines differ, as an empty dictionary passes in the next row. An empty /Annots array
        // on a page is refused as well.
        QTest::newRow("catalog names") << doc("/Names << >>", "") << 1 << flattened_texts::STRUCTURES;
        QTest::newRow("empty outlines pass") << doc("/Outlines << >>", "") << 1 << "ok";
        QTest::newRow("outlines") << doc("/Outlines << /Count 1 >>", "") << 1 << flattened_texts::OUTLINES;
        QTest::newRow("annotations") << doc("", "/Annots []") << 1 << flattened_texts::PAGE_KEYS;
        QTest::newRow("unapproved font")
            << doc("", "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Arial >> >> >>") << 1
            << flattened_texts::FONT;
        // Helvetica gets past the rule on font names, which leaves the embedded program as the
        // reason for refusal.
        QTest::newRow("embedded font program")
            << doc("", "/Resources << /Font << /F1 4 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontFile 5 0 R >> >>",
                    "<< /Length 0 >>\nstream\n\nendstream"})
            << 1 << flattened_texts::EMBEDDED;
        // Breaks two rules at once to fix their order: the font is reported, not the form.
        QTest::newRow("font before xobject")
            << doc("", "/Resources << /Font << /F1 << /BaseFont /Arial >> >> /XObject << /X 4 0 R >> >>",
                   {"<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"})
            << 1 << flattened_texts::FONT;
        QTest::newRow("form xobject")
            << doc("", "/Resources << /XObject << /X 4 0 R >> >>",
                   {"<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"})
            << 1 << flattened_texts::XOBJECT;
        // The font is acceptable here, so the check goes on to the text itself. /Length 36 counts
        // the content line with its line break; keep it in step when editing the text.
        QTest::newRow("searchable text")
            << doc("", "/Contents 4 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                   {"<< /Length 36 >>\nstream\nBT /F1 24 Tf 72 700 Td (Left) Tj ET\n\nendstream"})
            << 1 << flattened_texts::TEXT;
        // Three rules are broken, by names, outlines and annotations; the one on structures must
        // be reported.
        QTest::newRow("structures before outlines")
            << doc("/Names << >> /Outlines << /Count 1 >>", "/Annots []") << 1 << flattened_texts::STRUCTURES;
    }

    void verifies_each_rule()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pages);
        QFETCH(QString, expected);
        // On failure QVERIFY returns from the lambda only, so failure_of would still say "ok", but
        // the test is already recorded as failed. A result of false is therefore caught as well as
        // a wrong message.
        QCOMPARE(failure_of([&] { QVERIFY(verify_flattened_pdf(bytes, pages)); }), expected);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included in this same
// file, after the class.
CVN_TEST_MAIN(TestSaveNew)
#include "tst_save_new.moc"
