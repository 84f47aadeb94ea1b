// Folivo's "Fill PDF field" on damaged and hostile forms: flags that are
// negative, real or text, options that are no list or pairs of one or three,
// a value that is a dictionary, check-box states that are a stream, a field
// that is its own ancestor, 100,000 options, a 64 KiB name and a 1 MiB value;
// and, as the control, a form with a field of every kind. Each form is loaded
// into the panel, every field of its page filled through the panel's boxes,
// and the session saved. What must hold:
//  - the load ends, taking the page or refusing it with a message;
//  - each field opens exactly one box: a box to fill, whose answer is then
//    the stored value (unless it is the value the field held), or one of the
//    form's three refusals;
//  - the page renders again with the values, and the save passes
//    `qpdf --check`;
//  - a case ends within CASE_LIMIT_MS.
#include "campaign_table.h"
#include "cvn/pdf/save_new.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "support/fixtures/folivo_form_pdf.h"
#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/temp_tree.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

#include <functional>

namespace cvn::reliability {
namespace {

using test::PromptRecord;
using test::PromptReply;

constexpr int CASE_LIMIT_MS = 120000;
constexpr int LOAD_LIMIT_MS = 60000;
constexpr int MANY_OPTIONS = 100'000;
constexpr qsizetype LONG_NAME = 64 * 1024;
constexpr qsizetype LONG_VALUE = 1024 * 1024;

const QStringList REFUSALS{
    QStringLiteral("This field is read-only."),
    QStringLiteral("Multiple-selection list fields are not supported yet. Existing values will be preserved."),
    QStringLiteral(
        "This field type is not supported. Certificate signing and JavaScript calculations are not available."),
};

using Shape = std::function<void(QPDFObjectHandle field)>;

struct FormRow {
    QString name;
    std::function<QByteArray()> pdf;
};

// One page with the field `shape` makes, its own widget, beside a plain text
// field that shows the form was read.
QByteArray one_field(const char* kind, const Shape& shape)
{
    test::PdfBuilder builder;
    QPDFObjectHandle page = builder.add_page();
    builder.text_field(page, QStringLiteral("control"), {72, 700, 300, 724});
    QPDFObjectHandle field = builder.widget(builder.field(QStringLiteral("odd")), page, {72, 600, 300, 624});
    field.replaceKey("/FT", QPDFObjectHandle::newName(kind));
    shape(field);
    return builder.bytes();
}

Shape with(const char* key, const std::string& object)
{
    return [key, object](QPDFObjectHandle field) { field.replaceKey(key, QPDFObjectHandle::parse(object)); };
}

QByteArray kids_loop()
{
    test::PdfBuilder builder;
    QPDFObjectHandle page = builder.add_page();
    QPDFObjectHandle parent = builder.field(QStringLiteral("loop"));
    parent.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
    QPDFObjectHandle kid = builder.widget(builder.field(QStringLiteral("kid"), parent), page, {72, 600, 300, 624});
    // The parent is its kid's child too, and its own.
    parent.replaceKey("/Parent", kid);
    parent.getKey("/Kids").appendItem(parent);
    return builder.bytes();
}

QByteArray many_options()
{
    return one_field("/Ch", [](QPDFObjectHandle field) {
        QPDFObjectHandle options = QPDFObjectHandle::newArray();
        for (int n = 0; n < MANY_OPTIONS; ++n)
            options.appendItem(QPDFObjectHandle::newUnicodeString("option " + std::to_string(n)));
        field.replaceKey("/Opt", options);
    });
}

QByteArray check_box_states_as_a_stream()
{
    test::PdfBuilder builder;
    QPDFObjectHandle page = builder.add_page();
    QPDFObjectHandle box = builder.check_box(page, QStringLiteral("odd"), {72, 600, 90, 618}, true);
    box.getKey("/AP").replaceKey("/N", QPDFObjectHandle::newStream(&builder.pdf(), "0 g 0 0 10 10 re f\n"));
    return builder.bytes();
}

std::vector<FormRow> form_rows()
{
    return {
        {QStringLiteral("/Ff negative"), [] { return one_field("/Tx", with("/Ff", "-1")); }},
        {QStringLiteral("/Ff real"), [] { return one_field("/Tx", with("/Ff", "4096.5")); }},
        {QStringLiteral("/Ff text"), [] { return one_field("/Tx", with("/Ff", "(4096)")); }},
        {QStringLiteral("/Opt not an array"), [] { return one_field("/Ch", with("/Opt", "42")); }},
        {QStringLiteral("/Opt pairs of 1"), [] { return one_field("/Ch", with("/Opt", "[[(a)] [(b)]]")); }},
        {QStringLiteral("/Opt pairs of 3"), [] { return one_field("/Ch", with("/Opt", "[[(a) (A) (x)] [(b) (B) (y)]]")); }},
        {QStringLiteral("/V a dictionary"), [] { return one_field("/Tx", with("/V", "<< /A 1 /B (two) >>")); }},
        {QStringLiteral("/AP /N a stream"), check_box_states_as_a_stream},
        {QStringLiteral("a /Kids loop"), kids_loop},
        {QStringLiteral("100,000 options"), many_options},
        {QStringLiteral("a 64 KiB name"),
         [] {
             return one_field("/Tx", [](QPDFObjectHandle field) {
                 field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(std::string(LONG_NAME, 'n')));
             });
         }},
        {QStringLiteral("a 1 MiB value"),
         [] {
             return one_field("/Tx", [](QPDFObjectHandle field) {
                 field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(std::string(LONG_VALUE, 'v')));
             });
         }},
        {QStringLiteral("control: a field of every kind"), [] { return test::every_kind_form_pdf(); }},
    };
}

// What the case answers a box to fill: a text typed, the last entry of a
// fixed list (a change from any first entry), a text typed into an editable one.
QString answer_text(const PromptRecord& box)
{
    if (box.kind == PromptRecord::Kind::Item && !box.editable)
        return box.items.value(box.items.size() - 1);
    return box.kind == PromptRecord::Kind::Item ? QStringLiteral("typed") : QStringLiteral("filled");
}

PromptReply answer(const PromptRecord& box)
{
    if (box.kind == PromptRecord::Kind::Text)
        return PromptReply::text(answer_text(box));
    if (box.kind == PromptRecord::Kind::Item)
        return PromptReply::item(answer_text(box));
    return PromptReply::cancel();
}

// Fills `field` and checks what came of it.
void fill_one(studios::PdfEditStudio& panel, test::FakePrompts& prompts, const pdf::WidgetInfo& field,
              Findings& found)
{
    const QString shown = field.name.left(40);
    const qsizetype before = prompts.records().size();
    const pdf::FieldKey key{panel.session().pages.first().source, field.name};
    panel.fill_field(field);
    const QList<PromptRecord>& records = prompts.records();
    if (records.size() != before + 1) {
        found.fail(QStringLiteral("\"%1\" opened %2 boxes").arg(shown).arg(records.size() - before));
        return;
    }
    const PromptRecord& box = records.last();
    if (box.kind == PromptRecord::Kind::Information) {
        if (!REFUSALS.contains(box.text))
            found.fail(QStringLiteral("\"%1\" refused with \"%2\"").arg(shown, box.text.left(80)));
        return;
    }
    if (box.kind != PromptRecord::Kind::Text && box.kind != PromptRecord::Kind::Item) {
        found.fail(QStringLiteral("\"%1\" opened a box of kind %2").arg(shown).arg(int(box.kind)));
        return;
    }
    const QString given = answer_text(box);
    const bool unchanged = given == box.initial;
    if (!unchanged && !panel.session().values.contains(key))
        found.fail(QStringLiteral("\"%1\" stored nothing for \"%2\"").arg(shown, given.left(40)));
}

void run_case(const FormRow& row, Findings& found)
{
    QElapsedTimer clock;
    clock.start();
    test::TempTree tree;
    const QString path = tree.make_file(QStringLiteral("form.pdf"), row.pdf());
    test::FolivoPanel folivo;
    studios::PdfEditStudio& panel = *folivo.panel;
    test::FakePrompts& prompts = folivo.prompts();
    prompts.answer_with(answer);
    panel.add_paths({path});
    if (!folivo.imported()) {
        ++found.crashes;
        found.fail(QStringLiteral("the load did not end"));
        return;
    }
    if (panel.session().pages.isEmpty()) {
        const bool told = !prompts.records().isEmpty() && !prompts.records().last().text.isEmpty();
        found.ending = told ? QStringLiteral("refused: ") + prompts.records().last().text.left(120)
                            : QStringLiteral("refused without a word");
        if (!told)
            found.fail(QStringLiteral("the load took no page and said nothing"));
        return;
    }
    panel.mode_row->setCurrentIndex(studios::PdfEditStudio::FILL_SIGN);
    const QList<pdf::WidgetInfo> fields = panel.session().pages.first().fields;
    if (fields.isEmpty())
        found.fail(QStringLiteral("the page shows no field"));
    for (const pdf::WidgetInfo& field : fields)
        fill_one(panel, prompts, field, found);
    if (!QTest::qWaitFor([&] { return panel.previews().running().isEmpty(); }, LOAD_LIMIT_MS)) {
        ++found.crashes;
        found.fail(QStringLiteral("the page's render did not end"));
    }
    found.ending = QStringLiteral("%1 fields, %2 values stored").arg(fields.size()).arg(panel.session().values.size());
    try {
        const QString saved = pdf::save_new(panel.session(), tree.path(QStringLiteral("filled.pdf")));
        const QString check = test::pdf_check_failure(saved);
        if (!check.isEmpty())
            found.fail(QStringLiteral("the save fails qpdf --check: ") + check.left(200));
    } catch (const std::exception& error) {
        found.fail(QStringLiteral("the save failed: ") + QString::fromUtf8(error.what()).left(200));
    }
    if (clock.elapsed() > CASE_LIMIT_MS)
        found.fail(QStringLiteral("the case took %1 ms").arg(clock.elapsed()));
}

}  // namespace

Campaign folivo_forms_campaign()
{
    return {QStringLiteral("folivo_forms"), QStringLiteral("PDF forms"), [](QRandomGenerator&) {
                std::vector<Case> cases;
                for (const FormRow& row : form_rows())
                    cases.push_back({row.name, [row](Findings& found) { run_case(row, found); }});
                return cases;
            }};
}

}  // namespace cvn::reliability
