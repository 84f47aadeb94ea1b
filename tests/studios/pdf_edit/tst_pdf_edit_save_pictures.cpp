// What Folivo's saves look like once written, drawn by pdftoppm into the
// screenshot folder for a person to look at: a save with a filled field and
// a rotated page, an extract of two pages out of order, and an erased save
// whose marked area is white while the rest of its page still shows.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QColor>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using cvn::PaneId;
using cvn::studios::PdfEditStudio;
using cvn::test::FolivoPanel;
using cvn::test::TempTree;

namespace {

constexpr int DPI = 72;  // one pixel a point

// Three Letter pages "Page n", the first with a text field "name".
QByteArray form_pdf()
{
    cvn::test::PdfBuilder builder;
    QPDFObjectHandle first = builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page 1"));
    builder.text_field(first, QStringLiteral("name"), {72, 600, 320, 624});
    builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page 2"));
    builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page 3"));
    return builder.bytes();
}

// pdftoppm resamples an erased page's picture, which leaves white as #fefefe.
constexpr int WHITE_ENOUGH = 250;

// The first pixel of `area` that is not white, as "x,y #rrggbb"; empty when none.
QString first_ink(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < WHITE_ENOUGH)
                return QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(QColor(image.pixel(x, y)).name());
    return {};
}

bool inked(const QImage& image, const QRect& area)
{
    return !first_ink(image, area).isEmpty();
}

// Pages `pages` of `pdf` drawn and kept as "<name>-<n>.png".
QList<QImage> pictures(const QString& pdf, const QString& name)
{
    QList<QImage> drawn;
    for (int page = 1; page <= cvn::test::pdf_page_count(pdf); ++page) {
        const QImage image = cvn::test::pdf_page_image(pdf, page, DPI).convertToFormat(QImage::Format_RGB32);
        image.save(QDir(cvn::test::screenshot_folder()).filePath(QStringLiteral("%1-%2.png").arg(name).arg(page)));
        drawn.append(image);
    }
    return drawn;
}

}  // namespace

class TestPdfEditSavePictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saves_as_drawn()
    {
        TempTree tree;
        const QString out = tree.make_folder("out");
        FolivoPanel folivo({}, cvn::test::fixture_setup(tree.path()));
        QVERIFY(folivo.window.settle() && cvn::test::open_folder(folivo.window, PaneId::Left, out.mid(1)));
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("in/form.pdf", form_pdf())});
        QVERIFY(folivo.imported());
        QVERIFY(QTest::qWaitFor([&] { return !panel.current_image().isNull(); }, 60'000));
        panel.btn_use_left->click();
        const auto saved_as = [&](const QString& name, QPushButton* button) {
            panel.filename->setText(name);
            button->click();
            return QTest::qWaitFor([&] { return !panel.save_worker(); }, 60'000)
                && QFileInfo::exists(QDir(out).filePath(name + QStringLiteral(".pdf")));
        };

        // A save: the field's value and page 2 turned on its side.
        panel.session().values.insert({panel.session().pages[0].source, QStringLiteral("name")},
                                      QStringLiteral("Ada Lovelace"));
        folivo.select_rows({1});
        panel.rotate();
        QVERIFY(saved_as(QStringLiteral("saved"), panel.btn_save));
        const QString saved = QDir(out).filePath(QStringLiteral("saved.pdf"));
        const QList<QImage> save = pictures(saved, QStringLiteral("folivo-save"));
        QCOMPARE(save.size(), 3);
        QCOMPARE(save[0].size(), QSize(612, 792));
        QCOMPARE(save[1].size(), QSize(792, 612));
        QVERIFY(cvn::test::pdf_text(saved, 1).contains(QStringLiteral("Ada Lovelace")));
        // The value inside its field's box (72, 600)–(320, 624), counted from the top.
        QVERIFY(inked(save[0], QRect(74, 792 - 622, 240, 20)));

        // An extract of pages 3 and 1, written in page order.
        folivo.select_rows({2, 0});
        QVERIFY(saved_as(QStringLiteral("extract"), panel.btn_extract));
        const QString extract = QDir(out).filePath(QStringLiteral("extract.pdf"));
        QCOMPARE(pictures(extract, QStringLiteral("folivo-extract")).size(), 2);
        QCOMPARE(cvn::test::pdf_text(extract, 1).trimmed().left(6), QStringLiteral("Page 1"));
        QCOMPARE(cvn::test::pdf_text(extract, 2).trimmed(), QStringLiteral("Page 3"));

        // An erased save: "Page 1" (24 pt at (72, 700)) under the mark.
        panel.session().erase_regions.append({panel.session().pages[0].id, {60, 690, 200, 730}});
        QVERIFY(saved_as(QStringLiteral("erased"), panel.btn_save));
        const QString erased = QDir(out).filePath(QStringLiteral("erased.pdf"));
        const QList<QImage> erase = pictures(erased, QStringLiteral("folivo-erased"));
        QCOMPARE(erase.size(), 3);
        QCOMPARE(cvn::test::pdf_check_failure(erased), QString());
        QVERIFY(cvn::test::pdf_text(erased).trimmed().isEmpty());
        const QString left = first_ink(erase[0], QRect(60, 792 - 730, 140, 40));
        QVERIFY2(left.isEmpty(), qPrintable(left));
        QVERIFY(inked(save[0], QRect(60, 792 - 730, 140, 40)));  // the control: it was there before
        QVERIFY(inked(erase[0], QRect(74, 792 - 622, 240, 20)));  // the field's value, outside the mark
        QVERIFY(inked(erase[2], QRect(60, 792 - 730, 140, 40)));  // page 3's words, unmarked
    }
};

CVN_TEST_MAIN(TestPdfEditSavePictures)
#include "tst_pdf_edit_save_pictures.moc"
