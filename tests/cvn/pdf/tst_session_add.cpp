// Adding sources to a session: page choice, rotations, orphaned widgets,
// refusals, and what a widget tells about its field.
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/raw_pdf.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include "cvn/pdf/edit_command.h"
#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/pdf_session.h"

#include <qpdf/QPDFWriter.hh>

#include <QUndoStack>

using namespace cvn::pdf;
using cvn::test::PdfBox;
using cvn::test::PdfBuilder;

namespace {

// What `add` ends with: the failure's text, or "ok".
QString outcome_of(PdfSession& session, const QString& path, const std::optional<QList<int>>& selected = std::nullopt,
                   bool allow_signed = false)
{
    // With no position and no selection, the add takes the defaults for both. Only cvn::UserError
    // becomes text; anything else leaves the helper and fails the test.
    try {
        session.add(path, std::nullopt, selected, allow_signed);
        return QStringLiteral("ok");
    } catch (const cvn::UserError& error) {
        return error.message();
    }
}

// A three-page document whose page n shows "Page n".
QByteArray three_pages()
{
    return cvn::test::simple_pdf(3);
}

// An orphaned widget tree named `orphan` on page 1; a reachable field `reachable`.
QByteArray orphan_pdf(const QString& orphan, const QString& reachable)
{
    PdfBuilder builder;
    QPDFObjectHandle page = builder.add_page();
    builder.text_field(page, reachable, {50, 700, 200, 720});
    // The last argument keeps the field out of the form's field list, so the page's annotations
    // are the only way to find the tree.
    QPDFObjectHandle top = builder.field(orphan, std::nullopt, false);
    top.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
    // The widget's own field has no name or type. Both must come from the parent, so the expected
    // full name is just that of `orphan`.
    builder.widget(builder.field({}, top), page, {50, 600, 200, 620});
    return builder.bytes();
}

// A check box whose normal appearance `normal` (the value of /N) is stored
// unsorted; `extra` is one more object (number 6) it may name.
QByteArray unsorted_states(const QByteArray& normal, const QByteArray& extra = "null")
{
    // Written as raw text because the PDF library would sort the dictionary. Objects are numbered
    // in list order: 4 is both field and widget, 5 is the appearance that every state can share,
    // and 6 is `extra`.
    return cvn::test::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Pick) /Rect [0 0 20 20] /AP << /N " + normal + " >> >>",
         "<< /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream", extra});
}

// The same states inside a compressed-object stream: written by the library
// (which sorts them), then put back in stored order, which keeps every offset.
QByteArray unsorted_states_in_object_stream()
{
    QPDF pdf;
    // The states are placed in object 6, an object of their own, because a dictionary can be
    // packed into an object stream.
    const QByteArray plain = unsorted_states("6 0 R", "<< /Off 5 0 R /Yes 5 0 R /A 5 0 R >>");
    // QPDF reads from this memory without taking a copy, so `plain` must stay alive until the
    // writer has finished.
    pdf.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // QDF mode leaves the streams uncompressed with one dictionary key per line, which is what
    // lets the pattern below find the keys as plain text.
    writer.setQDFMode(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // Latin-1 maps each byte to one character and back again, so binary parts of the file survive
    // the round trip through QString.
    const QString written = QString::fromLatin1(reinterpret_cast<const char*>(buffer->getBuffer()),
                                                qsizetype(buffer->getSize()));
    // Groups 1, 3 and 5 hold the white space before each key; groups 2, 4 and 6 hold the
    // references of /A, /Off and /Yes.
    static const QRegularExpression sorted(
        QStringLiteral("(\\n *)/A (\\d+ 0 R)(\\n *)/Off (\\d+ 0 R)(\\n *)/Yes (\\d+ 0 R)"));
    // Each key moves together with its own reference while the white space stays in place. /A,
    // /Off, /Yes becomes /Off, /Yes, /A with the same total length. If the pattern ever stops
    // matching, the text stays sorted and the object stream row fails instead of passing by
    // accident.
    return QString(written).replace(sorted, QStringLiteral("\\1/Off \\4\\3/Yes \\6\\5/A \\2")).toLatin1();
}

}  // namespace

class TestSessionAdd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takes_the_chosen_pages_in_order_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("expected");
        // Page numbers start at 0, and the order given is the order in which the pages are added.
        QTest::newRow("third then first") << QList<int>{2, 0} << "2 0";
        // A page may be chosen only once in one call, although the same file can be added to a
        // session again.
        QTest::newRow("duplicate") << QList<int>{0, 0} << texts::BAD_SELECTION;
        QTest::newRow("past the end") << QList<int>{3} << texts::BAD_SELECTION;
        QTest::newRow("negative") << QList<int>{-1} << texts::BAD_SELECTION;
        // An empty list is a refused choice. It differs from nullopt, which takes every page.
        QTest::newRow("none") << QList<int>{} << texts::BAD_SELECTION;
    }

    void takes_the_chosen_pages_in_order()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        const QString path = tree.make_file("three.pdf", three_pages());
        PdfSession session;
        session.add(path);
        // A full copy, so the refused rows can show that the failed call changed neither pages nor
        // sources.
        const PdfSession before = session;
        QStringList indices;
        try {
            // Position 1 puts the new pages after the first page already there, which is why the
            // check below looks at the list from index 1.
            const QList<Page> added = session.add(path, 1, selected);
            for (const Page& page : added)
                indices << QString::number(page.index);
            QCOMPARE(session.pages.mid(1, added.size()).constFirst().id, added.constFirst().id);
            // Adding the same path again makes a second source with its own id instead of sharing
            // the first one.
            QCOMPARE(session.sources.size(), 2);
            QVERIFY(added.constFirst().source != before.pages.constFirst().source);
        } catch (const cvn::UserError& error) {
            // The message takes the place of the indices, so a single comparison at the end serves
            // both accepted and refused rows.
            indices << error.message();
            QCOMPARE(session.pages.size(), before.pages.size());
            QCOMPARE(session.sources.keys(), before.sources.keys());
        }
        QCOMPARE(indices.join(u' '), expected);
    }

    void adds_all_pages_at_a_clamped_position()
    {
        cvn::test::TempTree tree;
        const QString path = tree.make_file("three.pdf", three_pages());
        PdfSession session;
        session.add(path);
        // A position before the start is treated as 0, so the new pages come first.
        const QList<Page> front = session.add(path, -5);
        QCOMPARE(session.pages.size(), 6);
        QCOMPARE(session.pages.constFirst().id, front.constFirst().id);
        // Paths are looked up by source id and stored in canonical form; the plain path could
        // differ if the temporary folder is reached through a symlink.
        QCOMPARE(session.paths.value(front.constFirst().source), QFileInfo(path).canonicalFilePath());
        // The new pages now fill positions 0 to 2, and their indices still count within their own
        // file.
        QCOMPARE(session.pages[2].index, 2);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(front.constFirst().id).hasMatch());
    }

    void reads_rotations_and_boxes_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("inherited");
        QTest::addColumn<int>("rotation");
        QTest::newRow("quarter") << 90.0 << false << 90;
        // Negative turns are brought into the range 0 to 270: -90 + 360 = 270.
        QTest::newRow("negative quarter") << -90.0 << false << 270;
        QTest::newRow("inherited") << 180.0 << true << 180;
        // Values between quarter turns are cut down, not rounded: 45 gives 0 and 135 gives 90.
        // Rounding to the nearest quarter could give 90 and 180.
        QTest::newRow("45 cut to 0") << 45.0 << false << 0;
        QTest::newRow("135 cut to 90") << 135.0 << false << 90;
        // 450 - 360 = 90, so whole turns are dropped.
        QTest::newRow("450 is 90") << 450.0 << false << 90;
    }

    void reads_rotations_and_boxes()
    {
        QFETCH(double, stored);
        QFETCH(bool, inherited);
        QFETCH(int, rotation);
        PdfBuilder builder;
        // The crop box sticks out of the media box on two sides: -10 becomes 0 and 900 becomes
        // 792, while 36 and 600 lie inside and stay. In the inherited row the page gets no
        // rotation of its own, as one would hide the value from the page tree.
        QPDFObjectHandle page = builder.add_page({0, 0, 612, 792}, PdfBox{-10, 36, 600, 900},
                                                 inherited ? std::nullopt : std::optional<double>(stored));
        // Puts the rotation on the parent node, from where the page must take it.
        if (inherited)
            builder.pdf().getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(qint64(stored)));
        cvn::test::TempTree tree;
        PdfSession session;
        const Page added = session.add(tree.make_file("a.pdf", builder.bytes())).constFirst();
        QCOMPARE(added.rotation, rotation);
        // Clipped to the media box, as the renderer shows it.
        QCOMPARE(added.crop, (Box{0, 36, 600, 792}));
    }

    void takes_letter_for_a_missing_media_box()
    {
        PdfBuilder builder;
        QPDFObjectHandle page = builder.add_page();
        // The builder writes the entry itself, so it has to be taken out again to get a page
        // without a size.
        page.removeKey("/MediaBox");
        cvn::test::TempTree tree;
        PdfSession session;
        QCOMPARE(session.add(tree.make_file("a.pdf", builder.bytes())).constFirst().crop, (Box{0, 0, 612, 792}));
    }

    void rotates_and_deletes()
    {
        cvn::test::TempTree tree;
        PdfSession session;
        const QList<Page> pages = session.add(tree.make_file("three.pdf", three_pages()));
        session.erase_regions.append({pages[0].id, {1, 1, 2, 2}});
        // Rotations add up. The next call turns by its default quarter: 270 + 90 = 360, stored as
        // 0 for the first page, and 0 + 90 = 90 for the second.
        session.rotate({pages[0].id}, 270);
        session.rotate({pages[0].id, pages[1].id});
        QCOMPARE(session.pages[0].rotation, 0);
        QCOMPARE(session.pages[1].rotation, 90);
        session.delete_pages({pages[0].id, pages[2].id});
        QCOMPARE(session.pages.size(), 1);
        QCOMPARE(session.pages[0].id, pages[1].id);
        // Regions refer to pages by id, and deleting a page leaves its region in the list. Code
        // that walks erase_regions must expect ids that are no longer in session.pages.
        QCOMPARE(session.erase_regions.size(), 1);
    }

    void attaches_truly_orphaned_widgets_data()
    {
        QTest::addColumn<QString>("orphan");
        QTest::addColumn<QString>("reachable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("orphan attached") << "Total" << "Name" << "Name|Total";
        // Attaching the orphan would give the form two separate fields with the same full name, so
        // the whole document is refused.
        QTest::newRow("clash refused") << "Total" << "Total" << texts::INCONSISTENT_FIELDS;
        // The widget is still listed, with an empty name; that is the empty part after the bar.
        QTest::newRow("unnamed stays unattached") << QString() << "Name" << "Name|";
    }

    void attaches_truly_orphaned_widgets()
    {
        QFETCH(QString, orphan);
        QFETCH(QString, reachable);
        QFETCH(QString, expected);
        cvn::test::TempTree tree;
        PdfSession session;
        const QString path = tree.make_file("form.pdf", orphan_pdf(orphan, reachable));
        const QString result = outcome_of(session, path);
        // A refused document has no pages to look into, so the test ends here once the message and
        // the empty session are checked.
        if (result != QLatin1String("ok")) {
            QCOMPARE(result, expected);
            QVERIFY(session.pages.isEmpty());
            return;
        }
        QStringList names;
        for (const WidgetInfo& widget : session.pages[0].fields)
            names << widget.name;
        QCOMPARE(names.join(u'|'), expected);
    }

    void ends_a_parent_loop()
    {
        PdfBuilder builder;
        QPDFObjectHandle page = builder.add_page();
        QPDFObjectHandle a = builder.field("A", std::nullopt, false);
        QPDFObjectHandle b = builder.field("B", a);
        // Closes the circle: C's parent is B, B's parent is A, and A's parent is B again.
        // Following /Parent without remembering the fields already visited would never end.
        a.replaceKey("/Parent", b);
        builder.widget(builder.field("C", b), page, {10, 10, 20, 20});
        cvn::test::TempTree tree;
        PdfSession session;
        QCOMPARE(outcome_of(session, tree.make_file("loop.pdf", builder.bytes())), QStringLiteral("ok"));
        QCOMPARE(session.pages[0].fields.size(), 1);
        // Only the widget's own name is pinned. How much of the loop appears before it is left
        // open.
        QVERIFY(session.pages[0].fields[0].name.endsWith(QLatin1String("C")));
    }

    void refuses_documents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("allow_signed");
        QTest::addColumn<QString>("expected");
        // Tells whether the session must carry the erased-copy marker after the attempt, even when
        // the document itself was refused.
        QTest::addColumn<bool>("marked");
        PdfBuilder plain;
        plain.add_page();
        plain.set_info("/Creator", "Corvane Folivo prototype");
        // An empty password lets readers open the file without asking, yet it still counts as
        // encrypted. The creator marker is set in this document, but the refusal comes before it
        // is read, so `marked` is false.
        QTest::newRow("encrypted, empty password") << plain.encrypted_bytes({}) << false << texts::ENCRYPTED << false;
        QTest::newRow("encrypted, user password")
            << plain.encrypted_bytes("user-secret") << false << texts::ENCRYPTED << false;
        PdfBuilder xfa;
        xfa.add_page();
        // The marker is embedded in a longer text here, so finding it must not depend on the whole
        // entry being equal.
        xfa.set_info("/Creator", "made by Corvane Folivo prototype 1");
        xfa.acro_form().replaceKey("/XFA", QPDFObjectHandle::newArray());
        // In contrast to encryption, this refusal comes after the marker was read, so the flag
        // stays on the session.
        QTest::newRow("XFA, marker still set") << xfa.bytes() << false << texts::XFA << true;
        PdfBuilder signed_pdf;
        QPDFObjectHandle page = signed_pdf.add_page();
        // The signature type is on the parent and the value on the child, so detection has to
        // follow inheritance instead of looking at a single dictionary.
        QPDFObjectHandle parent = signed_pdf.field("Sig");
        parent.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
        QPDFObjectHandle signature = signed_pdf.widget(signed_pdf.field("1", parent), page, {0, 0, 0, 0});
        signature.replaceKey("/V", QPDFObjectHandle::parse("<< /Type /Sig /Contents <00> >>"));
        QTest::newRow("signed") << signed_pdf.bytes() << false << QStringLiteral("SIGNED_PDF") << false;
        QTest::newRow("signed, allowed") << signed_pdf.bytes() << true << QStringLiteral("ok") << false;
        // A signature field without a value is only a place to sign; the document is not signed
        // and needs no permission.
        PdfBuilder unsigned_pdf;
        QPDFObjectHandle blank = unsigned_pdf.add_page();
        unsigned_pdf.widget(unsigned_pdf.field("Sig"), blank, {0, 0, 0, 0})
            .replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
        QTest::newRow("empty signature field") << unsigned_pdf.bytes() << false << QStringLiteral("ok") << false;
        // The null string stands for some error text without fixing the wording, which may come
        // from the PDF library.
        QTest::newRow("not a PDF") << QByteArray("hello") << false << QString() << false;
    }

    void refuses_documents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, allow_signed);
        QFETCH(QString, expected);
        QFETCH(bool, marked);
        cvn::test::TempTree tree;
        PdfSession session;
        const QString path = tree.make_file("doc.pdf", bytes);
        bool typed_signed = false;
        QString result;
        try {
            session.add(path, std::nullopt, std::nullopt, allow_signed);
            result = QStringLiteral("ok");
        } catch (const SignedPdfError& error) {
            typed_signed = true;
            result = error.message();
        } catch (const cvn::UserError& error) {
            result = error.message();
        }
        // Keeps both the word and the test's "user-secret" style of detail out of user messages: a
        // refusal of an encrypted file must not speak of passwords.
        QVERIFY2(!result.contains(QLatin1String("password")), qPrintable(result));
        if (expected.isNull())
            QVERIFY2(!result.isEmpty() && result != QLatin1String("ok"), qPrintable(result));
        else
            QCOMPARE(result, expected);
        QCOMPARE(typed_signed, expected == QLatin1String("SIGNED_PDF"));
        QCOMPARE(session.prototype_redacted, marked);
        // The only row that allows signatures holds a signed document, so the flag can be compared
        // with the permission directly. In the refused signed row it has to stay false.
        QCOMPARE(session.signed_, allow_signed);
        // A refused document leaves no pages at all, an accepted one at least one.
        QCOMPARE(session.pages.isEmpty(), result != QLatin1String("ok"));
    }

    void sets_the_marker_even_when_the_selection_is_refused()
    {
        PdfBuilder builder;
        builder.add_page();
        builder.set_info("/Creator", "Corvane Folivo prototype");
        cvn::test::TempTree tree;
        PdfSession session;
        // Index 4 does not exist in a document of one page.
        QCOMPARE(outcome_of(session, tree.make_file("erased.pdf", builder.bytes()), QList<int>{4}),
                 texts::BAD_SELECTION);
        // The marker is not undone with the rest of the failed add: no source was taken, but the
        // session remembers what it has seen. Code that reuses a session after a refusal has to
        // reckon with this.
        QVERIFY(session.prototype_redacted);
        QVERIFY(session.sources.isEmpty());
    }

    void describes_widgets()
    {
        PdfBuilder builder;
        QPDFObjectHandle page = builder.add_page();
        QPDFObjectHandle choice = builder.field("Country");
        choice.replaceKey("/FT", QPDFObjectHandle::newName("/Ch"));
        choice.replaceKey("/Ff", QPDFObjectHandle::newInteger(131072));
        choice.replaceKey("/V", QPDFObjectHandle::newUnicodeString("de"));
        // An option is either a plain string or a pair of stored value and shown label. The first
        // must arrive as a QString and the second as a QStringList of two.
        choice.replaceKey("/Opt", QPDFObjectHandle::parse("[(fr) [(de) (Deutschland)]]"));
        // This widget has only its rectangle. Name, type, flags, value and options all sit on the
        // parent, so each check on fields[0] below, the rectangle apart, tests inheritance.
        builder.widget(builder.field({}, choice), page, {10, 20, 110, 40});
        builder.check_box(page, "Agree", {200, 200, 220, 220}, true);
        cvn::test::TempTree tree;
        PdfSession session;
        const QList<WidgetInfo> fields = session.add(tree.make_file("form.pdf", builder.bytes()))[0].fields;
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[0].name, QStringLiteral("Country"));
        QCOMPARE(fields[0].kind, QStringLiteral("/Ch"));
        QCOMPARE(fields[0].flags, 131072);
        QCOMPARE(fields[0].value, QStringLiteral("de"));
        QCOMPARE(fields[0].rect, (Box{10, 20, 110, 40}));
        QCOMPARE(fields[0].options, (QVariantList{QStringLiteral("fr"), QStringList{"de", "Deutschland"}}));
        // A choice field has no on and off appearances, so its list stays empty.
        QVERIFY(fields[0].states.isEmpty());
        QCOMPARE(fields[1].kind, QStringLiteral("/Btn"));
        // A button's value is a PDF name and keeps its slash, unlike the text value "de" above.
        QCOMPARE(fields[1].value, QStringLiteral("/Yes"));
        QCOMPARE(fields[1].states, QStringList{"/Yes"});
    }

    // The object library keeps a dictionary's keys sorted; the choice of
    // states must follow the file.
    void lists_states_in_stored_order_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("states");
        // /Off is left out, since it is the unchecked state. Sorted keys would give /A before
        // /Yes, so this order proves that the file's own order was used.
        const QStringList stored{"/Yes", "/A"};
        QTest::newRow("inline in the widget") << unsorted_states("<< /Off 5 0 R /Yes 5 0 R /A 5 0 R >>") << stored;
        QTest::newRow("an object of their own")
            << unsorted_states("6 0 R", "<< /Off 5 0 R /Yes 5 0 R /A 5 0 R >>") << stored;
        QTest::newRow("inside an object stream") << unsorted_states_in_object_stream() << stored;
        // The escape #20 is a space, so the key must come out as "/Zed B". Its value holds "]>>"
        // inside a string and a name that ends right at a bracket; a scan that only counted
        // brackets would lose its place there. A key whose value is null counts as absent, so
        // /Gone is missing from the result.
        QTest::newRow("names with escapes and values of every kind")
            << unsorted_states("<< /Off 5 0 R /Zed#20B << /K [1 (]>>) /N] >> /A 5 0 R /Gone null >>")
            << QStringList{"/Zed B", "/A"};
    }

    void lists_states_in_stored_order()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, states);
        cvn::test::TempTree tree;
        PdfSession session;
        const QList<Page> pages = session.add(tree.make_file("states.pdf", bytes));
        QCOMPARE(pages[0].fields.size(), 1);
        QCOMPARE(pages[0].fields[0].states, states);
    }

    void edit_commands_apply_and_restore()
    {
        int value = 0;
        QUndoStack stack;
        // The stack takes ownership of the command and runs it during push, so the value is 1
        // without a call to redo. Both lambdas refer to `value`, which is declared before the
        // stack and so outlives it.
        stack.push(new EditCommand("Add text", [&] { value = 1; }, [&] { value = 0; }));
        QCOMPARE(value, 1);
        QCOMPARE(stack.text(0), QStringLiteral("Add text"));
        // Undo runs the second function and redo the first one again, so each must be able to run
        // more than once.
        stack.undo();
        QCOMPARE(value, 0);
        stack.redo();
        QCOMPARE(value, 1);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so the moc output has to be included after it.
CVN_TEST_MAIN(TestSessionAdd)
#include "tst_session_add.moc"
