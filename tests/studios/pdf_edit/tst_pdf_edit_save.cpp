// Folivo's saves on a test window: the left pane's folder taken as output,
// the refusals before a save, what a save and an extract write and show,
// the busy rules while a save runs, cloud saves, and a quit during an
// upload to a service that stopped answering.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/pdf/save_new.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/studio_instruction_box.h"
#include "studios/pdf_edit/save_worker.h"
#include "studios/studio_factories.h"
#include "window/studio_host/studio_hosting.h"
#include "window/studio_host/studio_welcome_page.h"
#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/held_requests.h"
#include "support/s3/s3_test_server.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

using cvn::PaneId;
using cvn::studios::PdfEditStudio;
using cvn::test::CloudAccountServer;
using cvn::test::FolivoPanel;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::ui::Answer;

namespace {

// Runs Folivo's saves from the button to the written file. LocalBench sets up a window with both
// panes on one temporary folder, and the cloud tests use a test server instead. A test chooses the
// folder, sets a name, clicks, and waits with save_ended(), because a save runs in a worker whose
// end the panel learns of later. Results are read back from the PDF, the status line, the
// instruction box and the recorded prompts. Some failed saves keep a copy in the private temporary
// folder, which cleanup() removes after each test.
const QString BUCKET = QStringLiteral("alpha");
const QString BAD_NAME = QStringLiteral("Enter a filename without folder separators or reserved characters.");
const QString SAVED = QStringLiteral("PDF saved. Find it in the selected output folder.");
const QString CHOOSE_FOLDER = QStringLiteral("Display the output folder in the left pane, then click Use Left Folder.");
const QString CHECK_NAME = QStringLiteral("Check the filename, then click Save as New PDF.");
// The worker's note that stands between the reason for a failed upload and the path of the copy it
// kept.
const QString KEPT = QString::fromLatin1(cvn::studios::SaveWorker::KEPT_NOTE);
// Past the built-in cloud's threshold for uploads in parts.
constexpr qsizetype PARTS_NOISE_BYTES = 10 * 1024 * 1024;

QString instruction(const PdfEditStudio& panel)
{
    return panel.instructions->message()->text();
}

// Pages count from 1 in these helpers, while the panel's rows count from 0.
QStringList page_texts(const QString& pdf)
{
    QStringList texts;
    for (int page = 1; page <= cvn::test::pdf_page_count(pdf); ++page)
        texts.append(cvn::test::pdf_text(pdf, page).trimmed());
    return texts;
}

// A file that cannot be opened gives an empty array, which never equals the 32 bytes of a real
// hash.
QByteArray sha256_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// Gives bare names, so callers put the private temporary folder in front. Hidden folders are
// included, so none that matches is missed.
QStringList output_folders()
{
    return QDir(cvn::platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-output-*")}, QDir::Dirs | QDir::Hidden);
}

void remove_output_folders()
{
    for (const QString& name : output_folders())
        QDir(cvn::platform::private_temp_folder() + '/' + name).removeRecursively();
}

// Null when there was no prompt of that kind. The pointer leads into the recorded prompts, so it
// should be read before another prompt can be added.
const PromptRecord* last_of(const cvn::test::FakePrompts& prompts, PromptRecord::Kind kind)
{
    const PromptRecord* found = nullptr;
    for (const PromptRecord& record : prompts.records()) {
        if (record.kind == kind)
            found = &record;
    }
    return found;
}

// One line per prompt, as "title: text". It serves as a failure message and to check that exactly
// the expected prompts came.
QString texts_of(const cvn::test::FakePrompts& prompts)
{
    QStringList texts;
    for (const PromptRecord& record : prompts.records())
        texts.append(record.title + QStringLiteral(": ") + record.text);
    return texts.join(u'\n');
}

// The first page shown, so that its "n pages" status is in before a save's.
bool rendered(const PdfEditStudio& panel)
{
    return QTest::qWaitFor([&] { return !panel.current_image().isNull(); }, 60'000);
}

// A pane row of `name`, whatever symbol precedes it.
bool lists(cvn::Wayfold& window, PaneId pane, const QString& name)
{
    const QStringList names = cvn::test::shown_names(window, pane);
    // The space before the name keeps "myreport.pdf" from passing as "report.pdf".
    return std::any_of(names.cbegin(), names.cend(),
                       [&](const QString& shown) { return shown == name || shown.endsWith(u' ' + name); });
}

// Two pages and, on the second, a comment of seeded noise that no
// compression shrinks: its save is uploaded in parts.
QByteArray parts_pdf()
{
    cvn::test::PdfBuilder builder;
    builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page 1"));
    // A percent sign starts a comment in a content stream, so the noise makes the file large
    // without drawing anything.
    QByteArray noise = "% ";
    // The fixed seed gives the same bytes in every run.
    QRandomGenerator bytes(43);
    // Eight bytes are added per round. With the two bytes at the start, the loop ends after
    // 1,310,720 rounds, two bytes past the 10 MiB.
    while (noise.size() < PARTS_NOISE_BYTES) {
        const quint64 word = bytes.generate64();
        for (int shift = 0; shift < 64; shift += 8) {
            // The cast keeps the lowest eight bits, so the shifts 0, 8, up to 56 take the word
            // apart byte by byte.
            const char byte = char(word >> shift);
            // A line break would end the comment.
            noise += byte == '\n' || byte == '\r' ? 'x' : byte;
        }
    }
    builder.add_page().replaceKey("/Contents", QPDFObjectHandle::newStream(&builder.pdf(), noise.toStdString()));
    return builder.bytes();
}

// Also true at once when no save ever started. A test that depends on a running save checks
// save_worker() first.
bool save_ended(const PdfEditStudio& panel)
{
    return QTest::qWaitFor([&] { return !panel.save_worker(); }, 60'000);
}

// Folivo with four "Page n" pages of in/source.pdf; the left pane on "out",
// the right pane on the same folder through the user-added location.
struct LocalBench {
    explicit LocalBench(const QByteArray& source = cvn::test::simple_pdf(4))
    {
        out = tree.make_folder("out");
        folivo = std::make_unique<FolivoPanel>(cvn::studios::PdfEditJobs{}, cvn::test::fixture_setup(tree.path()));
        // Setup failures end the program, because QVERIFY would only return from this constructor
        // and let the test go on with a half-built bench.
        if (!folivo->window.settle() || !cvn::test::open_folder(folivo->window, PaneId::Left, out.mid(1)))
            qFatal("the left pane did not list");
        // Both panes show one folder through two locations, so a test can see whether a save also
        // refreshes a pane the folder was not taken from.
        folivo->window->switch_location(PaneId::Right, cvn::test::fixture_id(tree.path()));
        if (!cvn::test::open_folder(folivo->window, PaneId::Right, QStringLiteral("out")))
            qFatal("the right pane did not list");
        // The import and the first render have to be over before a test starts, or their status
        // text could replace the one it compares.
        panel().add_paths({tree.make_file("in/source.pdf", source)});
        if (!folivo->imported() || !rendered(panel()))
            qFatal("the source did not import");
    }

    PdfEditStudio& panel() const { return *folivo->panel; }
    cvn::test::FakePrompts& prompts() const { return folivo->prompts(); }

    // Declared before folivo, so the window and its panel are gone before the folder they work in
    // is removed.
    TempTree tree;
    QString out;
    std::unique_ptr<FolivoPanel> folivo;
};

}  // namespace

class TestPdfEditSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, failed ones too. A copy left behind
    // would otherwise be counted by the next test that looks at output_folders().
    void cleanup() { remove_output_folders(); }

    void a_save_writes_every_page_into_the_left_folder_and_relists_it()
    {
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        // Blanks around the name and the missing ending are on purpose: the save has to make
        // "report.pdf" of it.
        panel.filename->setText(QStringLiteral("  report "));
        panel.rotate();  // the current page, selected: an edit
        // The page was edited and no folder is chosen, so the box asks for the folder first and
        // for the name only after it is set.
        QCOMPARE(instruction(panel), CHOOSE_FOLDER);
        panel.btn_use_left->click();
        QCOMPARE(panel.output_folder->text(), bench.out);
        QCOMPARE(instruction(panel), CHECK_NAME);

        panel.btn_save->click();
        // Checked in the same turn as the click, before the panel can learn that the save ended,
        // so the busy state below is certain to be seen.
        QVERIFY(panel.save_worker());
        QVERIFY(!panel.btn_save->isEnabled());
        QVERIFY(panel.progress->busy());
        QCOMPARE(panel.status->text(), QStringLiteral("Saving / publishing new PDF…"));
        QCOMPARE(instruction(panel), QStringLiteral("Please wait while the new PDF is saved."));
        QVERIFY(save_ended(panel));

        const QString pdf = bench.tree.path("out/report.pdf");
        QVERIFY2(bench.prompts().records().isEmpty(), qPrintable(texts_of(bench.prompts())));
        QCOMPARE(panel.filename->text(), QStringLiteral("report.pdf"));
        QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + pdf);
        QCOMPARE(panel.status->toolTip(), pdf);
        QCOMPARE(instruction(panel), SAVED);
        QVERIFY(panel.btn_save->isEnabled());
        QVERIFY(!panel.progress->busy());
        QCOMPARE(cvn::test::pdf_check_failure(pdf), QString());
        QCOMPARE(page_texts(pdf), (QStringList{"Page 1", "Page 2", "Page 3", "Page 4"}));
        // An upright page is 612×792; the swapped sides show that the rotation reached the file.
        QCOMPARE(cvn::test::pdf_page_image(pdf, 1).size(), QSize(792, 612));
        // Nothing but the finished PDF may be left in the output folder.
        QCOMPARE(cvn::test::entries(bench.out), QStringList{"report.pdf"});
        // Panes are listed in the background, so the new row has to be waited for.
        QVERIFY2(QTest::qWaitFor([&] { return lists(*bench.folivo->window, PaneId::Right, "report.pdf"); }, 10'000),
                 "the right pane on that folder was not listed again");
        // A page drawn after the save leaves its words; an edit ends them.
        QVERIFY(QTest::qWaitFor([&] { return !panel.current_image().isNull(); }, 10'000));
        QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + pdf);
        panel.rotate();
        QVERIFY(instruction(panel) != SAVED);

        // The same name again: refused in the system's words, the first file kept.
        const QByteArray first = sha256_of(pdf);
        panel.btn_save->click();
        QVERIFY(save_ended(panel));
        // The first save left no prompts, so this warning can only come from the second.
        const PromptRecord* refusal = last_of(bench.prompts(), PromptRecord::Kind::Warning);
        QVERIFY(refusal);
        QCOMPARE(refusal->title, QStringLiteral("Unable to save PDF"));
        QCOMPARE(refusal->text, QStringLiteral("File exists"));
        QCOMPARE(panel.status->text(), QStringLiteral("Save failed"));
        QCOMPARE(sha256_of(pdf), first);
        QCOMPARE(cvn::test::entries(bench.out), QStringList{"report.pdf"});
    }

    void extract_writes_the_selected_pages_in_page_order()
    {
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        panel.btn_use_left->click();
        // An ending in capitals counts as one: the file is "two.PDF" and gets no second ending.
        panel.filename->setText(QStringLiteral("two.PDF"));

        // With nothing selected, the extract is refused before a worker starts, with one
        // information text.
        bench.folivo->select_rows({});
        panel.btn_extract->click();
        QCOMPARE(bench.prompts().records().size(), 1);
        QCOMPARE(bench.prompts().records().first().title, QStringLiteral("Folivo"));
        QCOMPARE(bench.prompts().records().first().text, QStringLiteral("Select pages to extract."));
        QVERIFY(!panel.save_worker());

        // Rows 3 and 1 are the pages "Page 4" and "Page 2". They are picked in reverse, yet the
        // file has them in the panel's order.
        bench.folivo->select_rows({3, 1});
        panel.btn_extract->click();
        QVERIFY(save_ended(panel));
        const QString pdf = bench.tree.path("out/two.PDF");
        QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + pdf);
        QCOMPARE(cvn::test::pdf_check_failure(pdf), QString());
        QCOMPARE(page_texts(pdf), (QStringList{"Page 2", "Page 4"}));
    }

    // Each refused before a worker starts, in an information box "Folivo".
    void refusals_before_a_save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("folder");  // 0 chosen, 1 never chosen, 2 deleted since
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << 0 << BAD_NAME;
        QTest::newRow("blanks only") << "   " << 0 << BAD_NAME;
        QTest::newRow("dot") << "." << 0 << BAD_NAME;
        QTest::newRow("dot dot") << ".." << 0 << BAD_NAME;
        QTest::newRow("slash") << "a/b" << 0 << BAD_NAME;
        QTest::newRow("backslash") << "a\\b" << 0 << BAD_NAME;
        QTest::newRow("colon") << "x:y" << 0 << BAD_NAME;
        // Each character is put between two letters, as in "a<b", so the refusal does not depend
        // on its being first or last.
        for (const char* reserved : {"<", ">", "\"", "|", "?", "*"})
            QTest::newRow(reserved) << QStringLiteral("a%1b").arg(QLatin1String(reserved)) << 0 << BAD_NAME;
        // Put in through arg(), because a NUL in the literal would end the C string and leave only
        // "a".
        QTest::newRow("NUL") << QStringLiteral("a%1b.pdf").arg(QChar(0)) << 0 << BAD_NAME;
        QTest::newRow("tab inside") << "a\tb" << 0 << BAD_NAME;
        // Stands last because a hexadecimal escape takes in every hex digit after it; a following
        // "b" would become part of the number.
        QTest::newRow("escape") << "a\x1b" << 0 << BAD_NAME;
        QTest::newRow("no folder chosen") << "report" << 1 << "Choose an existing output folder.";
        QTest::newRow("folder deleted") << "report" << 2 << "The selected output folder is no longer available.";
    }
    void refusals_before_a_save()
    {
        QFETCH(QString, name);
        QFETCH(int, folder);
        QFETCH(QString, message);
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        if (folder != 1)
            panel.btn_use_left->click();
        // Deleted after it was chosen, so the panel holds a path that was good then and has to
        // look again when saving.
        if (folder == 2)
            QVERIFY(QDir(bench.out).removeRecursively());
        panel.filename->setText(name);
        panel.btn_save->click();
        // The refusal comes within the click itself, so there is nothing to wait for.
        QVERIFY(!panel.save_worker());
        QCOMPARE(bench.prompts().records().size(), 1);
        QCOMPARE(bench.prompts().records().first().kind, PromptRecord::Kind::Information);
        QCOMPARE(bench.prompts().records().first().title, QStringLiteral("Folivo"));
        QCOMPARE(bench.prompts().records().first().text, message);
        // In the deleted case there is no folder left to list.
        if (folder != 2)
            QCOMPARE(cvn::test::entries(bench.out), QStringList());
        // The control: a good name into an existing folder goes through.
        if (folder == 0) {
            // Shows that the name alone was refused before, and that a refusal leaves the panel
            // able to save.
            panel.filename->setText(QStringLiteral("control"));
            panel.btn_save->click();
            QVERIFY(save_ended(panel));
            QCOMPARE(cvn::test::entries(bench.out), QStringList{"control.pdf"});
        }
    }

    void a_signed_source_asks_before_saving_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("yes saves") << Answer::Yes;
        QTest::newRow("no stops") << Answer::No;
        QTest::newRow("closed stops") << Answer::Cancel;
    }
    void a_signed_source_asks_before_saving()
    {
        QFETCH(Answer, answer);
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        // Set directly, so the test needs no PDF with a real signature.
        panel.session().signed_ = true;
        panel.btn_use_left->click();
        panel.filename->setText(QStringLiteral("copy"));
        // Scripted before the click, because the question is asked while the click is still being
        // handled.
        bench.prompts().script(answer == Answer::Cancel ? PromptReply::cancel() : PromptReply::answer(answer));
        panel.btn_save->click();
        // After No or a closed box no save starts, and this returns at once.
        QVERIFY(save_ended(panel));
        const PromptRecord& asked = bench.prompts().records().first();
        QCOMPARE(asked.kind, PromptRecord::Kind::Question);
        QCOMPARE(asked.title, QStringLiteral("Signed PDF"));
        QCOMPARE(asked.text,
                 QStringLiteral("Saving this edited copy may invalidate existing digital signatures. Save the new PDF?"));
        // The button chosen by default must be the one that writes nothing.
        QCOMPARE(asked.default_button, QStringLiteral("No"));
        QCOMPARE(cvn::test::entries(bench.out),
                 answer == Answer::Yes ? QStringList{"copy.pdf"} : QStringList());
    }

    void an_empty_panel_fails_in_the_worker()
    {
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        // Cleared before the click, so the worker gets a session without pages.
        panel.clear_files();
        panel.btn_use_left->click();
        panel.filename->setText(QStringLiteral("empty"));
        panel.btn_save->click();
        // Unlike a bad name, an empty session is not refused up front: a worker starts, and the
        // refusal arrives as a warning when it ends.
        QVERIFY(panel.save_worker());
        QVERIFY(save_ended(panel));
        const PromptRecord* failure = last_of(bench.prompts(), PromptRecord::Kind::Warning);
        QVERIFY(failure);
        QCOMPARE(failure->title, QStringLiteral("Unable to save PDF"));
        QCOMPARE(failure->text, QStringLiteral("Add or select at least one page."));
        QCOMPARE(panel.status->text(), QStringLiteral("Save failed"));
        QCOMPARE(cvn::test::entries(bench.out), QStringList());
    }

    // The worker has its own copy of the session: Clear and Close do nothing
    // while it runs, and edits made meanwhile miss the file.
    void a_running_save_keeps_its_copy_and_refuses_clear()
    {
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        panel.btn_use_left->click();
        panel.filename->setText(QStringLiteral("before"));
        panel.btn_save->click();
        QVERIFY(panel.save_worker());
        QVERIFY(!panel.btn_clear->isEnabled());
        // Called directly because a click on the disabled button would do nothing; the method
        // itself has to refuse as well.
        panel.clear_files();
        QCOMPARE(bench.folivo->pages().size(), 4);
        QVERIFY(!panel.close());
        // A single line, so the refused close gave a prompt and the refused clear gave none.
        QCOMPARE(texts_of(bench.prompts()), QStringLiteral("Folivo: Wait for the PDF operation to finish."));
        bench.folivo->select_rows({0, 1, 2});
        // Deleting pages is still allowed during a save. One page is left in the panel, while the
        // file below has all four.
        panel.delete_pages();
        QCOMPARE(bench.folivo->pages().size(), 1);
        QVERIFY(save_ended(panel));
        QVERIFY(panel.btn_clear->isEnabled());
        QCOMPARE(page_texts(bench.tree.path("out/before.pdf")), (QStringList{"Page 1", "Page 2", "Page 3", "Page 4"}));
    }

    // A panel deleted outright waits for its save, which is then whole.
    void deleting_the_panel_waits_for_its_save()
    {
        LocalBench bench;
        PdfEditStudio& panel = bench.panel();
        panel.btn_use_left->click();
        panel.filename->setText(QStringLiteral("kept"));
        panel.btn_save->click();
        QVERIFY(panel.save_worker());
        // Destroys the panel in this very call. No wait follows, so the file must be complete by
        // the time the destructor returns.
        bench.folivo->panel.reset();
        QCOMPARE(cvn::test::pdf_check_failure(bench.tree.path("out/kept.pdf")), QString());
        QCOMPARE(cvn::test::entries(bench.out), QStringList{"kept.pdf"});
    }

    void a_save_ending_during_an_import_leaves_the_panel_busy()
    {
        // Holds the import of the .docx until release(), so it outlasts the save.
        auto office = std::make_shared<cvn::test::HeldOffice>(1);
        TempTree tree;
        const QString out = tree.make_folder("out");
        FolivoPanel folivo({office, {}}, cvn::test::fixture_setup(tree.path()));
        QVERIFY(folivo.window.settle() && cvn::test::open_folder(folivo.window, PaneId::Left, out.mid(1)));
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("in/a.pdf", cvn::test::simple_pdf(2))});
        QVERIFY(folivo.imported() && rendered(panel));
        panel.btn_use_left->click();
        panel.filename->setText(QStringLiteral("first"));
        panel.btn_save->click();
        QVERIFY(panel.save_worker());
        // Started in the same turn, so the save ends while it is held.
        panel.add_paths({tree.make_file("in/b.docx", "held")});
        QVERIFY(save_ended(panel));
        QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + tree.path("out/first.pdf"));
        QVERIFY(panel.import_worker());
        // The end of the save must not free the panel by itself: Save stays disabled and the bar
        // busy while the import goes on.
        QVERIFY(!panel.btn_save->isEnabled());
        QVERIFY(panel.progress->busy());
        QCOMPARE(instruction(panel), QStringLiteral("Please wait while the selected document is loaded."));
        // With the save long over, the end of the import is what makes the panel idle again.
        office->release();
        QVERIFY(folivo.imported());
        QVERIFY(panel.btn_save->isEnabled());
        QVERIFY(!panel.progress->busy());
    }

    // Through the built-in cloud: the bytes of a local save, create-only; a
    // taken name in the cloud's words with the kept copy; an erased session
    // refused before anything is sent.
    void a_cloud_save_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<int>("kind");  // 0 new name, 1 taken name, 2 erased
        QTest::newRow("s3rver, new") << S3Backend::s3rver << 0;
        QTest::newRow("s3rver, taken") << S3Backend::s3rver << 1;
        QTest::newRow("our server, new") << S3Backend::own << 0;
        QTest::newRow("our server, erased") << S3Backend::own << 2;
    }
    void a_cloud_save()
    {
        QFETCH(S3Backend, backend);
        QFETCH(int, kind);
        CloudAccountServer server(backend, {BUCKET.toStdString()});
        // A bucket has no folders of its own; an object under "out/" is what makes that folder
        // appear, so the pane can open it.
        server.put(BUCKET, QStringLiteral("out/seen.txt"), "x");
        // Its content differs from any PDF, so an overwrite would show in the last comparison.
        if (kind == 1)
            server.put(BUCKET, QStringLiteral("out/report.pdf"), "taken");
        cvn::test::WindowSetup setup;
        setup.account = server.settings();
        FolivoPanel folivo({}, setup);
        QVERIFY(folivo.window.settle());
        folivo.window->switch_location(PaneId::Left, QStringLiteral("cloud"));
        QVERIFY(cvn::test::open_folder(folivo.window, PaneId::Left, QStringLiteral("alpha/out")));
        TempTree tree;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("source.pdf", cvn::test::simple_pdf(3))});
        QVERIFY(folivo.imported() && rendered(panel));
        // An erase region put straight into the session is enough to make this an erased document
        // for the save.
        if (kind == 2)
            panel.session().erase_regions.append({panel.session().pages[0].id, {72, 72, 144, 144}});
        panel.btn_use_left->click();
        QCOMPARE(panel.output_folder->text(), QStringLiteral("Cloud:/alpha/out"));
        panel.filename->setText(QStringLiteral("report"));
        panel.btn_save->click();
        QVERIFY(save_ended(panel));

        const QString shown = QStringLiteral("Cloud:/alpha/out/report.pdf");
        const PromptRecord* failure = last_of(folivo.prompts(), PromptRecord::Kind::Warning);
        if (kind == 0) {
            QVERIFY2(!failure, qPrintable(texts_of(folivo.prompts())));
            QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + shown);
            QCOMPARE(instruction(panel), SAVED);
            // Saves the same session again to a local file. The hashes can agree only because two
            // saves of one session give the same bytes.
            const QString local = cvn::pdf::save_new(panel.session(), tree.path("local.pdf"));
            QCOMPARE(QCryptographicHash::hash(server.get(BUCKET, QStringLiteral("out/report.pdf")),
                                              QCryptographicHash::Sha256),
                     sha256_of(local));
            QVERIFY2(QTest::qWaitFor([&] { return lists(*folivo.window, PaneId::Left, "report.pdf"); }, 10'000),
                     "the left pane on that folder was not listed again");
            // The remaining checks are for the two kinds that must fail.
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->title, QStringLiteral("Unable to save PDF"));
        if (kind == 2) {
            QCOMPARE(failure->text, QStringLiteral("Cloud export of the redaction prototype is disabled until "
                                                   "atomic upload verification is complete."));
            // No output folder and no object in the bucket: the refusal came before a copy was
            // written or anything was sent.
            QVERIFY(output_folders().isEmpty());
            QVERIFY(!server.head(BUCKET, QStringLiteral("out/report.pdf")));
            return;
        }
        // The warning consists of the cloud's reason, the worker's note and the path of the kept
        // copy, so whatever follows the first two is the path.
        const QString refusal = QStringLiteral("Destination already exists: out/report.pdf") + KEPT;
        QVERIFY2(failure->text.startsWith(refusal), qPrintable(failure->text));
        const QString kept = failure->text.mid(refusal.size());
        QCOMPARE(QFileInfo(kept).fileName(), QStringLiteral("edited.pdf"));
        QCOMPARE(cvn::test::pdf_page_count(kept), 3);
        // The object that had the name first must keep its content.
        QCOMPARE(server.get(BUCKET, QStringLiteral("out/report.pdf")), QByteArray("taken"));
    }

    // Leaving the program while the upload's request hangs: the window's
    // stop cancels it, nothing stays open in the bucket, the copy stays.
    void a_quit_during_a_stalled_upload_closes_within_seconds_data()
    {
        QTest::addColumn<bool>("in_parts");
        QTest::newRow("one request") << false;
        QTest::newRow("in parts, the first part stalled") << true;
    }
    void a_quit_during_a_stalled_upload_closes_within_seconds()
    {
        QFETCH(bool, in_parts);
        // Only our own server can hold requests and list its unfinished uploads, so there is no
        // row for the other one.
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        server.put(BUCKET, QStringLiteral("out/seen.txt"), "x");
        cvn::test::WindowSetup setup;
        setup.account = server.settings();
        // Here the window opens the panel itself, as in the program, so that its own closing steps
        // have to deal with the save.
        setup.studios = cvn::studio_factories();
        cvn::test::TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(PaneId::Left, QStringLiteral("cloud"));
        QVERIFY(cvn::test::open_folder(window, PaneId::Left, QStringLiteral("alpha/out")));
        TempTree tree;
        window->open_pdf_edit_tool({tree.make_file("source.pdf", in_parts ? parts_pdf() : cvn::test::simple_pdf(2))});
        // The tool opens on a welcome page, and the panel is looked up after its start button is
        // pressed.
        window->studio_hosting().welcome_page()->start_button()->click();
        auto* panel = qobject_cast<PdfEditStudio*>(window->studio_hosting().studio_of(QStringLiteral("edit")));
        QVERIFY(panel);
        // Both sources have two pages, so one condition serves both rows.
        QVERIFY(QTest::qWaitFor([&] { return !panel->import_worker() && panel->session().pages.size() == 2; }, 60'000));
        panel->btn_use_left->click();
        panel->filename->setText(QStringLiteral("report"));

        // Enough to hold repeated requests too. Only PUT is held: an upload in parts is opened
        // with a POST, which still gets through.
        cvn::test::HeldRequests stalled(*server.own(), {.count = 1000, .method = "PUT"});
        panel->btn_save->click();
        // Waits until a request really hangs, so the window is closed in the middle of the upload
        // and not before it.
        QVERIFY(stalled.wait_for(1));
        // The control: a file in parts had its upload opened before its part stalled.
        QCOMPARE(server.own()->unfinished_uploads().size(), std::size_t(in_parts ? 1 : 0));
        QVERIFY(panel->save_worker());
        // Closing during a save asks first, and the answer has to be there before close() is
        // called.
        window.prompts().script(PromptReply::answer(Answer::Yes));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->close());
        // The held requests are dropped only at the end of the test, so a close that waited for an
        // answer would overrun this limit.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(window->shutdown_sequence().complete());
        // An upload opened in parts has to be aborted, or its parts would stay in the bucket.
        QVERIFY(server.own()->unfinished_uploads().empty());
        QVERIFY(!server.own()->object(BUCKET.toStdString(), "out/report.pdf"));
        const QStringList kept = output_folders();
        // Exactly one is reliable only because cleanup() empties the place after each test.
        QCOMPARE(kept.size(), 1);
        const QString copy = cvn::platform::private_temp_folder() + '/' + kept.first() + QStringLiteral("/edited.pdf");
        // The copy is a whole PDF with both pages, so the work is not lost although the upload was
        // cancelled.
        QCOMPARE(cvn::test::pdf_page_count(copy), 2);
        stalled.drop();
    }
};

CVN_TEST_MAIN(TestPdfEditSave)
#include "tst_pdf_edit_save.moc"
