// The vector export: page order, rotations, nested and pruned form fields,
// values and their appearances, overlays, flattening.
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/raw_pdf.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include "cvn/errors.h"
#include "cvn/pdf/export_bytes.h"
#include "cvn/pdf/overlay_pdf.h"
#include "cvn/pdf/pdf_bytes.h"
#include "cvn/pdf/text_font.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace cvn::pdf;
using cvn::test::PdfBuilder;

namespace {

// A parsed output kept with its bytes.
struct Output {
    QByteArray bytes;
    OwnedPdf pdf;

    explicit Output(const QByteArray& data) : bytes(data), pdf(data) {}
    std::vector<QPDFPageObjectHelper> pages() { return QPDFPageDocumentHelper(*pdf).getAllPages(); }
    // Maps each field's full dotted name to its value, so one comparison checks names, values and
    // the number of differently named fields.
    QMap<QString, QString> fields()
    {
        QMap<QString, QString> names;
        for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(*pdf).getFormFields())
            names.insert(QString::fromStdString(field.getFullyQualifiedName()),
                         QString::fromStdString(field.getValueAsString()));
        return names;
    }
};

// Writes the file, adds it to the session and returns the source id of its first page. Session
// values are keyed by that id and the field name, so tests need it to fill in a form.
QString added(cvn::test::TempTree& tree, PdfSession& session, const QString& name, const QByteArray& bytes)
{
    return session.add(tree.make_file(name, bytes)).constFirst().source;
}

// The page text tells the pages apart in extracted text, while the field has the same name in each
// form, which is what makes two sources collide.
QByteArray name_form(const QString& page_text)
{
    PdfBuilder builder;
    builder.text_field(builder.add_page({}, std::nullopt, std::nullopt, page_text), "Name", {72, 600, 300, 624});
    return builder.bytes();
}

// A one-page form whose text field Name is object 4, written byte by byte so
// that `form` (the catalog's /AcroForm, none when empty) and the widget's
// `widget_keys` may hold objects inline. Objects 5 to 8 are there to be named:
// a Helvetica font, an appearance stream, a font dictionary, an encoding.
QByteArray inline_form(const QByteArray& form, const QByteArray& widget_keys)
{
    const QByteArray catalog = form.isEmpty() ? QByteArray("<< /Type /Catalog /Pages 2 0 R >>")
                                              : "<< /Type /Catalog /Pages 2 0 R /AcroForm " + form + " >>";
    // Objects are numbered by their place in this list, starting at 1; inserting one in the middle
    // would shift the references in the others.
    return cvn::test::raw_pdf(
        {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [72 600 300 624] " + widget_keys + " >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 228 24] /Resources << /Font 7 0 R >> /Length 0 >>\n"
         "stream\n\nendstream",
         "<< /Helv 5 0 R >>", "<< /Type /Encoding /Differences [32 /space] >>"});
}

// Three pages whose fields share one parent, each filled with its own value.
QByteArray shared_parent_form()
{
    PdfBuilder builder;
    QPDFObjectHandle parent = builder.field("person");
    // The type stands on the parent alone and the kids inherit it, so a kid cut off from its
    // parent would lose it.
    parent.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
    for (const char* value : {"Alpha-1", "Bravo-2", "Charlie-3"}) {
        // The kids are named by the first five letters of their values: Alpha, Bravo and Charl.
        QPDFObjectHandle kid = builder.widget(builder.field(QString(value).left(5), parent), builder.add_page(),
                                              {72, 600, 300, 624});
        kid.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value));
    }
    return builder.bytes();
}

// Three pages, "Page one" to "Page three"; an annotation on the first names
// the third: a link's /Dest, a link's /GoTo action, or a note's /P.
QByteArray linked_pages(const QString& reference)
{
    PdfBuilder builder;
    QPDFObjectHandle first = builder.add_page({}, std::nullopt, std::nullopt, "Page one");
    builder.add_page({}, std::nullopt, std::nullopt, "Page two");
    QPDFObjectHandle third = builder.add_page({}, std::nullopt, std::nullopt, "Page three");
    // An explicit destination: the page reference comes first, then how to show it. The link and
    // the action share this array, and named_page reads its first item back.
    const QPDFObjectHandle target = QPDFObjectHandle::newArray({third, QPDFObjectHandle::newName("/Fit")});
    QPDFObjectHandle annotation = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] >>");
    if (reference == "/Dest") {
        annotation.replaceKey("/Dest", target);
    } else if (reference == "/A") {
        annotation.replaceKey("/A", QPDFObjectHandle::newDictionary(
                                        {{"/S", QPDFObjectHandle::newName("/GoTo")}, {"/D", target}}));
    } else {
        // The note names its page through /P, which is no destination; a note still makes sense
        // without it, unlike a link without a target.
        annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Text"));
        annotation.replaceKey("/P", third);
    }
    first.replaceKey("/Annots", QPDFObjectHandle::newArray({builder.pdf().makeIndirectObject(annotation)}));
    return builder.bytes();
}

// The page an annotation names through `reference`.
QPDFObjectHandle named_page(QPDFObjectHandle annotation, const QString& reference)
{
    if (reference == "/P")
        return annotation.getKey("/P");
    QPDFObjectHandle target = reference == "/Dest" ? annotation.getKey("/Dest") : annotation.getKey("/A").getKey("/D");
    return target.getArrayItem(0);
}

// A page without /Annots gives a null object here, which counts as no annotations.
int annotation_count(QPDFPageObjectHelper page)
{
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    return annotations.isArray() ? annotations.getArrayNItems() : 0;
}

// Page dictionaries anywhere in the file, in the page tree or not.
int page_objects(const QByteArray& bytes)
{
    // The word boundary keeps "/Type /Pages", the page tree's nodes, out of the count. The bytes
    // are uncompressed first, since page dictionaries may sit in compressed object streams where a
    // text search cannot see them.
    static const QRegularExpression page(QStringLiteral("/Type /Page\\b"));
    return int(QString::fromLatin1(cvn::test::uncompressed(bytes)).count(page));
}

// Every font a file names, by /BaseFont without the subset tag.
QStringList font_names(const QByteArray& bytes)
{
    // A subset tag is six capitals and a plus sign, so ABCDEF+DejaVuSans is captured as
    // DejaVuSans. The tags are dropped so that the expected names do not depend on them.
    static const QRegularExpression base_font(QStringLiteral("/BaseFont /(?:[A-Z]{6}\\+)?([^\\s/\\[<>]+)"));
    QStringList fonts;
    for (const auto& match : base_font.globalMatch(QString::fromLatin1(cvn::test::uncompressed(bytes))))
        fonts << match.captured(1);
    fonts.removeDuplicates();
    // Sorted, so the expected lists in the tests have to be in alphabetical order too.
    fonts.sort();
    return fonts;
}

// Counts the pixels darker than middle grey. Both edges of the area are included, as QRect's
// bottom and right are its last row and column.
int ink_in(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// Puts an output before two separate readers: qpdf's check for its structure, pdfinfo for the page
// count.
void check(const QByteArray& bytes, int pages)
{
    QString report;
    QVERIFY2(cvn::test::passes_qpdf_check(bytes, &report), qPrintable(report));
    QCOMPARE(cvn::test::pdfinfo_pages(bytes), pages);
}

// Joins the decoded data of the page's content streams in their order, so a test can look for
// drawing operators as plain text.
QString content_of(QPDFPageObjectHelper page)
{
    QString text;
    for (QPDFObjectHandle stream : page.getPageContents()) {
        const auto data = stream.getStreamData();
        text += QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    }
    return text;
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The ids are handed over in reverse and a QSet has no order anyway, so the page order can
    // come from the session alone.
    void writes_session_order_whatever_the_ids()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("two.pdf", cvn::test::simple_pdf(2)));
        const QByteArray bytes = export_bytes(session, QSet<QString>{session.pages[1].id, session.pages[0].id});
        check(bytes, 2);
        const QString text = cvn::test::extracted_text(bytes);
        QVERIFY2(text.indexOf("Page 1") >= 0 && text.indexOf("Page 1") < text.indexOf("Page 2"), qPrintable(text));
        // Exporting without a selection equals selecting both pages, byte for byte, so the output
        // may not contain anything that changes from run to run, such as a time or a random id.
        QCOMPARE(export_bytes(session), bytes);
        QVERIFY(!Output(bytes).pdf->getRoot().hasKey("/Outlines"));
    }

    // An id that the session does not know selects no page, and an export of no pages is refused
    // instead of giving an empty file.
    void refuses_an_empty_selection()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("two.pdf", cvn::test::simple_pdf(2)));
        QVERIFY_THROWS_EXCEPTION(cvn::UserError, export_bytes(session, QSet<QString>{"unknown"}));
    }

    // Adds one form twice, so both sources have a field called Name. Each gets its own source id,
    // and the prefix "doc_" with that id keeps the two values apart in the output.
    void nests_each_sources_fields_under_its_id()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        const QString first = added(tree, session, "a.pdf", name_form("First"));
        const QString second = session.add(tree.path("a.pdf")).constFirst().source;
        const QString plain = added(tree, session, "plain.pdf", cvn::test::simple_pdf(1));
        session.values.insert({first, "Name"}, "Ada Lovelace");
        session.values.insert({second, "Name"}, "José Müller");
        // This source has no form, so its value must neither fail the export nor appear as a
        // field.
        session.values.insert({plain, "Name"}, "ignored");
        Output output(export_bytes(session));
        check(output.bytes, 3);
        QCOMPARE(output.fields(), (QMap<QString, QString>{{"doc_" + first + ".Name", "Ada Lovelace"},
                                                          {"doc_" + second + ".Name", "José Müller"}}));
        const QString text = cvn::test::extracted_text(output.bytes);
        QVERIFY2(text.contains("Ada Lovelace") && text.contains("José Müller"), qPrintable(text));
    }

    // DejaVu Sans has no CJK: a fallback font the install script adds (Nanum
    // Gothic) draws it, embedded. Where no installed font has a glyph
    // (Ethiopic), the missing-glyph box is drawn and nothing is extracted,
    // never a "?".
    void draws_values_beyond_the_field_font_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fonts");
        QTest::newRow("Greek and Cyrillic") << "Ωmega Σίσυφος Жук" << "Ωmega Σίσυφος Жук"
                                            << QStringList{"DejaVuSans", "Helvetica"};
        // DejaVuSans is missing from this list although it is the first choice: a font that draws
        // no character of the value is not put into the file.
        QTest::newRow("Japanese") << "東京" << "東京" << QStringList{"Helvetica", "NanumGothic"};
        QTest::newRow("no installed font") << "ሰላም" << "" << QStringList{"DejaVuSans", "Helvetica"};
    }

    // Checks a value in three ways: as extracted text, by the fonts named in the file, and as ink
    // on the rendered page. The last one catches a value that can be extracted but is not visible.
    void draws_values_beyond_the_field_font()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(QStringList, fonts);
        cvn::test::TempTree tree;
        PdfSession session;
        const QString source = added(tree, session, "a.pdf", name_form("Field"));
        session.values.insert({source, "Name"}, value);
        const QByteArray bytes = export_bytes(session);
        check(bytes, 1);
        // For the row without extractable text, "Field " is trimmed to "Field", the page's own
        // text.
        QCOMPARE(cvn::test::extracted_text(bytes).simplified(), ("Field " + text).trimmed());
        QCOMPARE(font_names(bytes), fonts);
        const QImage page = cvn::test::pdf_page_image(tree.make_file("out.pdf", bytes), 1);
        // The image is read at one pixel per point with y pointing down, so the field's 600 to 624
        // becomes rows 168 to 192. The missing-glyph boxes count as ink too.
        QVERIFY(ink_in(page, QRect(QPoint(72, 792 - 624), QPoint(300, 792 - 600))) > 20);
    }

    // Inline objects cannot be copied between documents as they stand; a
    // missing form must be one the document owns.
    void exports_forms_holding_inline_objects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("field");
        // A font size of 0 in a default appearance means that the size is fitted to the field.
        const QByteArray da = "/DA (/Helv 0 Tf 0 g) ";
        // Left without its closing brackets on purpose: the rows that use it may add keys and then
        // close the dictionary themselves.
        const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding";
        QTest::newRow("form inline in the catalog")
            << inline_form("<< /Fields [4 0 R] " + da + "/DR << /Font 7 0 R >> >>", {}) << "Name";
        QTest::newRow("/Font dictionary inline")
            << inline_form("<< /Fields [4 0 R] " + da + "/DR << /Font << /Helv 5 0 R >> >> >>", {}) << "Name";
        QTest::newRow("font entry inline")
            << inline_form("<< /Fields [4 0 R] " + da + "/DR << /Font << /Helv " + helvetica + " >> >> >> >>", {})
            << "Name";
        // The widget's own /DA selects Cour, which stands inline in the form's resources but
        // refers to object 8. The copy has to follow a reference that lies inside an inline
        // object.
        QTest::newRow("/DA font inline with an indirect encoding")
            << inline_form("<< /Fields [4 0 R] " + da +
                               "/DR << /Font << /Helv 5 0 R /Cour << /Type /Font /Subtype /Type1 /BaseFont /Courier "
                               "/Encoding 8 0 R >> >> >> >>",
                           "/DA (/Cour 10 Tf 0 g)")
            << "Name";
        // Object 6 is reached through an array, through a dictionary within that array, and
        // through the widget's appearances, so copying has to descend into nested containers and
        // not stop at the first level.
        QTest::newRow("streams inside arrays of an inline font")
            << inline_form("<< /Fields [4 0 R] " + da + "/DR << /Font << /Helv " + helvetica +
                               " /CvnParts [6 0 R << /Inner [6 0 R] >>] >> >> >> >>",
                           "/AP << /N 6 0 R /D << /On 6 0 R >> >>")
            << "Name";
        // The catalog has no /AcroForm; the field is found solely because the page lists the
        // widget among its annotations.
        QTest::newRow("no form, the widget named on its page") << inline_form({}, da) << "Name";
        // The widget has no /T or /FT of its own. Both stand on its parent, object 5, so the field
        // is called Order.
        QTest::newRow("no form, the widget under a named parent")
            << cvn::test::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                                   "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [72 600 300 624] " + da + ">>",
                                   "<< /T (Order) /FT /Tx /Kids [4 0 R] >>"})
            << "Order";
    }

    // Exports each form twice, with the default options and with a flattened result. The value has
    // to be readable in both; the field itself is looked for when the output is not flattened.
    void exports_forms_holding_inline_objects()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, field);
        cvn::test::TempTree tree;
        PdfSession session;
        const QList<Page> pages = session.add(tree.make_file("inline.pdf", bytes));
        // The session has to recognise the field before a value can be filled in under its name.
        QCOMPARE(pages[0].fields.size(), 1);
        QCOMPARE(pages[0].fields[0].name, field);
        session.values.insert({pages[0].source, field}, "Filled in");
        for (const ExportOptions options : {ExportOptions{}, ExportOptions{false, true, true}}) {
            QByteArray written;
            try {
                written = export_bytes(session, std::nullopt, options);
            } catch (const cvn::UserError& error) {
                // Reports the error's own message for the failing row; an exception that escaped
                // would not show it.
                QFAIL(qPrintable(error.message()));
            }
            check(written, 1);
            const QString text = cvn::test::extracted_text(written);
            QVERIFY2(text.contains("Filled in"), qPrintable(text));
            if (!options.flatten_preview)
                QCOMPARE(Output(written).fields(), (QMap<QString, QString>{{"doc_" + pages[0].source + "." + field,
                                                                           "Filled in"}}));
        }
    }

    // The three fields hang from one parent, so copying the first widget with that parent would
    // pull in its siblings and their values. The uncompressed file is searched because an object
    // that no page uses would not show up in extracted text.
    void carries_no_other_pages_fields()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("form.pdf", shared_parent_form()));
        const QByteArray bytes = export_bytes(session, QSet<QString>{session.pages[0].id});
        check(bytes, 1);
        const QByteArray plain = cvn::test::uncompressed(bytes);
        QVERIFY(plain.contains("Alpha-1"));
        QVERIFY(!plain.contains("Bravo-2"));
        QVERIFY(!plain.contains("Charlie-3"));
        QCOMPARE(Output(bytes).fields().size(), 1);
    }

    void names_only_written_pages_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("kept_alone");
        QTest::newRow("link destination") << "/Dest" << 0;
        QTest::newRow("link go-to action") << "/A" << 0;
        // The note stays when page three is left out, since it has content of its own; the two
        // links lose their target and are dropped.
        QTest::newRow("note's page") << "/P" << 1;
    }

    // Exports the first page alone and then with the third, to which its annotation points. Alone,
    // no trace of page three may come along, even as an object outside the page tree. Together,
    // the annotation has to survive.
    void names_only_written_pages()
    {
        QFETCH(QString, reference);
        QFETCH(int, kept_alone);
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("linked.pdf", linked_pages(reference)));
        const QString first = session.pages[0].id;

        Output alone(export_bytes(session, QSet<QString>{first}));
        check(alone.bytes, 1);
        QCOMPARE(page_objects(alone.bytes), 1);
        QVERIFY(!cvn::test::uncompressed(alone.bytes).contains("Page three"));
        QCOMPARE(annotation_count(alone.pages()[0]), kept_alone);

        Output both(export_bytes(session, QSet<QString>{first, session.pages[2].id}));
        check(both.bytes, 2);
        QCOMPARE(page_objects(both.bytes), 2);
        QCOMPARE(annotation_count(both.pages()[0]), 1);
        QPDFObjectHandle kept = both.pages()[0].getObjectHandle().getKey("/Annots").getArrayItem(0);
        // Compares object numbers, so the reference has to lead to the very page written in the
        // output and not to a second copy of it.
        QCOMPARE(named_page(kept, reference).getObjGen(), both.pages()[1].getObjectHandle().getObjGen());
    }

    // The source page is already turned by 180, and the session adds 270: 450 less a full turn is
    // 90, the value expected in /Rotate.
    void writes_the_session_rotation_with_upright_appearances()
    {
        PdfBuilder builder;
        builder.text_field(builder.add_page({}, std::nullopt, 180.0), "Name", {72, 600, 300, 624});
        cvn::test::TempTree tree;
        PdfSession session;
        const QString source = added(tree, session, "turned.pdf", builder.bytes());
        session.rotate({session.pages[0].id}, 270);
        session.values.insert({source, "Name"}, "Upright");
        Output output(export_bytes(session));
        check(output.bytes, 1);
        QPDFObjectHandle page = output.pages()[0].getObjectHandle();
        QCOMPARE(page.getKey("/Rotate").getIntValue(), 90);
        QPDFObjectHandle appearance = page.getKey("/Annots").getArrayItem(0).getKey("/AP").getKey("/N");
        QPDFObjectHandle matrix = appearance.getDict().getKey("/Matrix");
        // An absent matrix and the identity matrix mean the same to a PDF reader; any other would
        // turn the value against the page.
        QVERIFY2(matrix.isNull() || matrix.unparse() == "[ 1 0 0 1 0 0 ]", matrix.unparse().c_str());
    }

    // Setting the session's flag is enough to change the output's /Creator entry; nothing has to
    // be erased for it.
    void marks_outputs_of_erased_copies()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("a.pdf", cvn::test::simple_pdf(1)));
        session.prototype_redacted = true;
        Output output(export_bytes(session));
        QCOMPARE(output.pdf->getTrailer().getKey("/Info").getKey("/Creator").getUTF8Value(),
                 std::string("Corvane Folivo prototype"));
    }

    void shapes_overlays_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("size");
        // The text size is three quarters of the height: 22 gives 16.5. A height of 200 would give
        // 150 and is held at 72, and a height of 4 would give 3 and is raised to 5.
        QTest::newRow("22 high") << 22.0 << 16.5;
        QTest::newRow("200 high") << 200.0 << 72.0;
        QTest::newRow("4 high") << 4.0 << 5.0;
    }

    void shapes_overlays()
    {
        QFETCH(double, height);
        QFETCH(double, size);
        QCOMPARE(text_size(height), size);
        // The stroke scales with the box: for 22 points the line is a tenth wide, 2.2. Its first
        // point lies 0.45 up the left side (9.9), its second at 0.35 across and 0.1 up (7.7 and
        // 2.2), its last on the right side at 0.9 (19.8).
        const CheckStroke stroke = check_stroke({100, 100, 22, 22});
        QCOMPARE(stroke.width, 2.2);
        QCOMPARE(stroke.points[0], QPointF(100, 109.9));
        QCOMPARE(stroke.points[1], QPointF(107.7, 102.2));
        QCOMPARE(stroke.points[2], QPointF(122, 119.8));
    }

    // Points the text font at a file that does not exist. A check mark is drawn as lines and still
    // exports; adding a text overlay makes the same session fail with the missing path in the
    // message.
    void needs_the_font_only_for_text()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("a.pdf", cvn::test::simple_pdf(1)));
        const QString missing = tree.path("fonts/Vera.ttf");
        set_text_font_file(missing);
        session.pages[0].overlays.append({"check", {100, 100, 22, 22}, {}, {}, "c"});
        QVERIFY(!export_bytes(session).isEmpty());
        session.pages[0].overlays.append({"text", {100, 300, 200, 22}, "Hello", {}, "t"});
        QString message;
        try {
            export_bytes(session);
        } catch (const cvn::UserError& error) {
            message = error.message();
        }
        // The font file is a global setting, so it is put back before the comparison: a failing
        // QCOMPARE leaves the function at once, and later tests would then run with the missing
        // font.
        set_text_font_file({});
        QCOMPARE(message, "Folivo free font is missing: " + missing);
        QVERIFY(cvn::test::extracted_text(export_bytes(session)).contains("Hello"));
    }

    // The crop box is 612 by 792 but starts at (-100, -100). The overlay is drawn in a form whose
    // own origin is 0 and which is moved to the crop box's corner, so both the shift and the
    // form's box are checked.
    void covers_a_crop_box_below_the_origin()
    {
        PdfBuilder builder;
        builder.add_page({-100, -100, 512, 692});
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("a.pdf", builder.bytes()));
        session.pages[0].overlays.append({"text", {-90, -90, 200, 22}, "Corner", {}, "t"});
        Output output(export_bytes(session));
        check(output.bytes, 1);
        QPDFPageObjectHelper page = output.pages()[0];
        QVERIFY(content_of(page).contains("1 0 0 1 -100 -100 cm /FolivoOverlay1 Do Q"));
        const auto box = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/FolivoOverlay1")
                             .getDict().getKey("/BBox").getArrayAsRectangle();
        // Moved by -100, a box of at least 0 to 612 by 0 to 792 covers the page from -100 to 512
        // and from -100 to 692; a smaller one would clip overlays near the edges.
        QVERIFY(box.llx <= 0 && box.lly <= 0 && box.urx >= 612 && box.ury >= 792);
        QVERIFY(cvn::test::extracted_text(output.bytes).contains("Corner"));
    }

    // Builds a page with five widgets: a hidden text field, a shown one, a check box and two radio
    // buttons of one group. Flattening has to draw the four visible ones as page content and leave
    // no widget behind.
    void flattens_visible_widgets()
    {
        PdfBuilder builder;
        QPDFObjectHandle page = builder.add_page();
        // The former content leaves a scale in place that must not move the widgets.
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&builder.pdf(), "2 0 0 2 0 0 cm\n"));
        // A value of 2 in /F is the Hidden flag, so neither this widget nor its value may reach
        // the page.
        builder.text_field(page, "Hidden", {72, 700, 300, 724}, "secret").replaceKey("/F", QPDFObjectHandle::newInteger(2));
        builder.text_field(page, "Printed", {72, 650, 300, 674}, "shown");
        builder.check_box(page, "Agree", {72, 600, 92, 620}, true);
        QPDFObjectHandle group = builder.field("Choice");
        group.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
        // Bit 16 of the field flags, written as 1 << 15, makes the button field a radio group.
        group.replaceKey("/Ff", QPDFObjectHandle::newInteger(1 << 15));
        for (const double x : {100.0, 200.0}) {
            QPDFObjectHandle radio = builder.check_box(page, {}, {x, 500, x + 20, 520}, x == 100.0);
            // Type and value are taken off the kid so that it inherits both from the group.
            radio.removeKey("/FT");
            radio.removeKey("/V");
            // The builder has just listed the new check box as a field of its own; that last entry
            // is removed, since the widget is to be reached through its group.
            builder.acro_form().getKey("/Fields").eraseItem(builder.acro_form().getKey("/Fields").getArrayNItems() - 1);
            // The first pass creates the array of kids and the second keeps it.
            group.replaceKey("/Kids", group.getKey("/Kids").isArray() ? group.getKey("/Kids") : QPDFObjectHandle::newArray());
            group.getKey("/Kids").appendItem(radio);
            radio.replaceKey("/Parent", group);
        }
        group.replaceKey("/V", QPDFObjectHandle::newName("/Yes"));
        // An appearance box a hair off the origin: the line must still read as plain decimals.
        page.getKey("/Annots").getArrayItem(2).getKey("/AP").getKey("/N").getKey("/Yes").getDict().replaceKey(
            "/BBox", QPDFObjectHandle::parse("[0.0000001 0 20 20]"));
        cvn::test::TempTree tree;
        PdfSession session;
        session.add(tree.make_file("form.pdf", builder.bytes()));
        Output output(export_bytes(session, std::nullopt, {false, true, true}));
        check(output.bytes, 1);
        QPDFPageObjectHelper written = output.pages()[0];
        QStringList names;
        for (const std::string& key : written.getObjectHandle().getKey("/Resources").getKey("/XObject").getKeys())
            names << QString::fromStdString(key);
        // The last number is the widget's place in /Annots: 1 is Printed, 2 is Agree, 3 and 4 are
        // the radio buttons. Number 0 is missing because that widget is hidden.
        QCOMPARE(names, (QStringList{"/FolivoWidget0_1", "/FolivoWidget0_2", "/FolivoWidget0_3", "/FolivoWidget0_4"}));
        QVERIFY(cvn::test::uncompressed(output.bytes).contains("/Widget") == false);
        const QString content = content_of(written);
        // The former content is enclosed in q and Q, so its scale of 2 is undone before the first
        // widget is drawn.
        QVERIFY2(content.startsWith("q\n2 0 0 2 0 0 cm\n") && content.contains("\nQ\nq "), qPrintable(content));
        static const QRegularExpression line(QStringLiteral("^q \\S+ 0 0 \\S+ \\S+ \\S+ cm /FolivoWidget0_\\d Do Q$"),
                                             QRegularExpression::MultilineOption);
        QCOMPARE(content.count(line), 4);
        // PDF numbers have no exponent form; something like 1e-07 in the content would not be read
        // as a number. The tiny offset in the check box's /BBox provokes that case.
        QVERIFY2(!content.contains(QRegularExpression("\\de[-+]?\\d")), qPrintable(content));
        const QString text = cvn::test::extracted_text(output.bytes);
        QVERIFY2(text.contains("shown") && !text.contains("secret"), qPrintable(text));
    }
};

CVN_TEST_MAIN(TestExport)
#include "tst_export.moc"
