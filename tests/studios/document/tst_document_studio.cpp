// Shiftly's panel on a test window: what its list takes and hands to Folivo,
// the order buttons, the preview of each kind of source (special and huge
// files included), the refusals before a run and the close questions.
#include "studios/document/document_studio.h"

#include "cvn/ui/studio_instruction_box.h"
#include "studios/document/document_inputs.h"
#include "studios/document/office_preview.h"
#include "studios/document/source_image_preview.h"
#include "studios/document/text_preview.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <atomic>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using cvn::studios::DocumentStudio;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;
using cvn::test::TestStudios;
using cvn::test::TestWindow;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int SANITIZER_SLOWDOWN = 4;
#else
constexpr int SANITIZER_SLOWDOWN = 1;
#endif

const QString CHOOSE = QStringLiteral("Choose the output folder and filename, then click Convert to PDF.");
const QString EMPTY = QStringLiteral("Select documents or images in the explorer, then press Add Selected.");

cvn::test::WindowSetup with_folivo(TestStudios& studios)
{
    cvn::test::WindowSetup setup;
    setup.studios = studios.factories({QStringLiteral("edit")});
    return setup;
}

// An Office that holds each export until the test releases its kind; it
// writes a one-page PDF only when told to.
class HeldOffice : public cvn::platform::OfficeConverter {
public:
    cvn::platform::OfficeExportRun export_pdf(const QString&, const QString& destination,
                                              cvn::platform::OfficeApplication,
                                              cvn::platform::OfficeExportPurpose purpose,
                                              const std::atomic_bool*) const override
    {
        QMutexLocker lock(&mutex_);
        while (!released_.contains(purpose))
            changed_.wait(&mutex_);
        if (writes_pdf) {
            QFile pdf(destination);
            if (pdf.open(QIODevice::WriteOnly))
                pdf.write(cvn::test::simple_pdf(1));
        }
        return {};
    }

    void release(cvn::platform::OfficeExportPurpose purpose)
    {
        QMutexLocker lock(&mutex_);
        released_.insert(purpose);
        changed_.wakeAll();
    }

    std::atomic_bool writes_pdf = false;

private:
    mutable QMutex mutex_;
    mutable QWaitCondition changed_;
    std::set<cvn::platform::OfficeExportPurpose> released_;
};

// A Shiftly on a window whose Folivo is a test Studio.
struct Shiftly {
    explicit Shiftly(const QStringList& files = {},
                     std::shared_ptr<const cvn::platform::OfficeConverter> office = nullptr)
        : window(with_folivo(folivo))
        , panel(std::make_unique<DocumentStudio>(&*window, &*window, files, true, std::move(office)))
    {
    }

    QString instruction() const { return panel->instructions->message()->text(); }
    QString message() const { return panel->preview_message->text(); }
    // Makes `path` the only and current row.
    void preview(const QString& path)
    {
        panel->clear_files();
        panel->add_paths({path});
    }

    TestStudios folivo;
    TestWindow window;
    std::unique_ptr<DocumentStudio> panel;
};

QString make_fifo(const TempTree& tree, const QString& name)
{
    const QString path = tree.path(name);
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("mkfifo failed");
    return path;
}

}  // namespace

class TestDocumentStudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_list_takes_sources_once_and_hands_pdfs_to_folivo()
    {
        TempTree tree;
        const QString docx = tree.make_file("a.docx", "x");
        const QString pdf = tree.make_file("x.pdf", "%PDF");
        const QString png = cvn::test::write_flat_image(tree.path("b.png"), {4, 3}, Qt::red);
        const QString upper_pdf = tree.make_file("y.PDF", "%PDF");
        const QString other = tree.make_file("z.xyz", "x");
        const QString fifo = make_fifo(tree, "fifo.txt");
        Shiftly shiftly;
        shiftly.panel->add_paths({docx, pdf, png, docx, upper_pdf, other, fifo, tree.path("gone.txt")});

        QCOMPARE(shiftly.panel->files(), QStringList({docx, png}));
        QCOMPARE(shiftly.panel->file_list->currentRow(), 0);
        // Row 0, a Word document, is being rendered.
        QCOMPARE(shiftly.message(), QStringLiteral("Rendering document pages with LibreOffice…"));
        QVERIFY(shiftly.panel->preview_worker());
        QCOMPARE(shiftly.panel->status->text(), QStringLiteral("PDF input is not supported in Shiftly"));
        QCOMPARE(shiftly.instruction(), QString::fromLatin1(cvn::studios::PDF_INPUT_MESSAGE));
        // Not from inside add_paths: one turn of the event loop later.
        QVERIFY(!shiftly.window->studio_hosting().welcome_page());
        QVERIFY(QTest::qWaitFor([&] { return shiftly.window->studio_hosting().welcome_page() != nullptr; }));
        const cvn::StudioWelcomePage* card = shiftly.window->studio_hosting().welcome_page();
        QCOMPARE(card->tool_name(), QStringLiteral("Folivo"));
        card->start_button()->click();
        QCOMPARE(shiftly.folivo.last(QStringLiteral("edit"))->paths(), QStringList({pdf, upper_pdf}));

        // The same path again adds nothing and keeps the current row.
        shiftly.panel->file_list->setCurrentRow(1);
        shiftly.panel->add_paths({png});
        QCOMPARE(shiftly.panel->files(), QStringList({docx, png}));
        QCOMPARE(shiftly.panel->file_list->currentRow(), 1);
        QCOMPARE(shiftly.instruction(), CHOOSE);
    }

    void instructions_follow_the_list()
    {
        TempTree tree;
        const QString a = tree.make_file("a.txt", "a");
        const QString b = tree.make_file("b.txt", "b");
        Shiftly shiftly;
        QCOMPARE(shiftly.instruction(), EMPTY);
        shiftly.panel->add_paths({a, b});
        QCOMPARE(shiftly.instruction(), CHOOSE);
        shiftly.panel->file_list->item(0)->setSelected(true);
        shiftly.panel->btn_remove->click();
        QCOMPARE(shiftly.panel->files(), QStringList{b});
        QCOMPARE(shiftly.instruction(), CHOOSE);
        shiftly.panel->btn_clear->click();
        QCOMPARE(shiftly.panel->files(), QStringList());
        QCOMPARE(shiftly.instruction(), EMPTY);
        QCOMPARE(shiftly.message(), QStringLiteral("Select a text file or image to preview it"));
    }

    void move_keeps_the_row_current_and_stops_at_the_ends()
    {
        TempTree tree;
        const QString a = tree.make_file("a.txt", "a");
        const QString b = tree.make_file("b.txt", "b");
        const QString c = tree.make_file("c.txt", "c");
        Shiftly shiftly({a, b, c});
        shiftly.panel->file_list->setCurrentRow(2);
        shiftly.panel->btn_up->click();
        QCOMPARE(shiftly.panel->files(), QStringList({a, c, b}));
        QCOMPARE(shiftly.panel->file_list->currentItem()->text(), c);
        QCOMPARE(shiftly.panel->text_preview->toPlainText(), QStringLiteral("c"));
        shiftly.panel->btn_up->click();
        shiftly.panel->btn_up->click();
        QCOMPARE(shiftly.panel->files(), QStringList({c, a, b}));
        QCOMPARE(shiftly.panel->file_list->currentRow(), 0);
        shiftly.panel->file_list->setCurrentRow(2);
        shiftly.panel->btn_down->click();
        QCOMPARE(shiftly.panel->files(), QStringList({c, a, b}));
        QCOMPARE(shiftly.panel->file_list->currentRow(), 2);
    }

    void text_preview_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");
        const QString e(QChar(0xE9));
        QTest::newRow("one character too many")
            << e.repeated(256'001).toUtf8() << e.repeated(256'000) + QStringLiteral("\n\n[Preview truncated]");
        QTest::newRow("512,000 bytes, all shown") << e.repeated(256'000).toUtf8() << e.repeated(256'000);
        QTest::newRow("characters beyond the basic plane count once")
            << QStringLiteral("\U0001F600").repeated(256'000).toUtf8() << QStringLiteral("\U0001F600").repeated(256'000);
        QTest::newRow("invalid UTF-8") << QByteArray("a\xff" "b") << QStringLiteral("a\uFFFDb");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void text_preview()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        TempTree tree;
        Shiftly shiftly({tree.make_file("t.txt", content)});
        QCOMPARE(shiftly.panel->shown_preview(), shiftly.panel->text_preview);
        QCOMPARE(shiftly.panel->text_preview->toPlainText(), shown);
        QCOMPARE(shiftly.panel->text_preview->toolTip(), tree.path("t.txt"));
    }

    // Reading the whole file would take seconds; laying out what is shown
    // costs the same for any file, which the sanitizers slow down several times.
    void a_huge_sparse_text_file_previews_at_once()
    {
        TempTree tree;
        const QString path = tree.make_file("big.txt");
        QVERIFY(::truncate(QFile::encodeName(path).constData(), 4LL * 1024 * 1024 * 1024) == 0);
        QElapsedTimer clock;
        clock.start();
        const cvn::studios::TextPreview read = cvn::studios::read_text_preview(path, DocumentStudio::PREVIEW_CHARACTERS);
        QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("read in %1 ms").arg(clock.elapsed())));
        QVERIFY(read.truncated);
        QCOMPARE(read.text.size(), DocumentStudio::PREVIEW_CHARACTERS);

        Shiftly shiftly;
        clock.restart();
        shiftly.panel->add_paths({path});
        const qint64 took = clock.elapsed();
        QVERIFY2(took < 300 * SANITIZER_SLOWDOWN, qPrintable(QStringLiteral("%1 ms").arg(took)));
        // A NUL shows nothing; it is shown as the replacement character.
        QCOMPARE(shiftly.panel->text_preview->toPlainText(),
                 QString(QChar::ReplacementCharacter).repeated(DocumentStudio::PREVIEW_CHARACTERS)
                     + QStringLiteral("\n\n[Preview truncated]"));
    }

    void preview_failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("corrupt image") << "bad.png" << "Unable to preview bad.png";
        QTest::newRow("image declaring 60,000 × 60,000") << "huge.png" << "Unable to preview huge.png";
        QTest::newRow("text file deleted after adding")
            << "gone.txt" << "Unable to preview file:\nNo such file or directory: '%1'";
        QTest::newRow("text file turned into a FIFO") << "swapped.txt" << "Unable to preview file:\nNot a regular file: '%1'";
        QTest::newRow("image turned into a FIFO") << "swapped.png" << "Unable to preview swapped.png";
    }

    void preview_failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        TempTree tree;
        const QString path = tree.make_file(name, "not an image");
        if (name == u"huge.png")
            cvn::test::write_png_declaring(path, {60'000, 60'000});
        Shiftly shiftly({path});
        if (name.startsWith(u"gone") || name.startsWith(u"swapped")) {
            QFile::remove(path);
            if (name.startsWith(u"swapped"))
                make_fifo(tree, name);
            shiftly.panel->preview_current_file(shiftly.panel->file_list->currentItem());
        }
        QCOMPARE(shiftly.panel->shown_preview(), shiftly.panel->preview_message);
        QCOMPARE(shiftly.message(), shown.contains(u'%') ? shown.arg(path) : shown);
    }

    void an_image_previews_scaled_to_fit()
    {
        TempTree tree;
        const QString path = cvn::test::write_flat_image(tree.path("wide.png"), {40, 10}, Qt::blue);
        Shiftly shiftly({path});
        QCOMPARE(shiftly.panel->shown_preview(), shiftly.panel->image_preview);
        QCOMPARE(shiftly.panel->image_preview->source().size(), QSize(40, 10));
        QCOMPARE(shiftly.panel->image_preview->toolTip(), path);
        // Enlarged to the full width, centred in height.
        QCOMPARE(shiftly.panel->image_preview->picture_rect({0, 0, 400, 300}), QRect(0, 100, 400, 100));
        QCOMPARE(shiftly.panel->image_preview->picture_rect({0, 0, 100, 100}), QRect(0, 37, 100, 25));
    }

    void an_office_file_renders_with_libreoffice()
    {
        Shiftly shiftly({cvn::test::office_fixture(QStringLiteral(".docx"))});
        QCOMPARE(shiftly.message(), QStringLiteral("Rendering document pages with LibreOffice…"));
        QVERIFY(QTest::qWaitFor([&] { return shiftly.panel->shown_preview() == shiftly.panel->pdf_view; }, 120'000));
        QCOMPARE(shiftly.panel->pdf_view->document()->status(), QPdfDocument::Status::Ready);
        QVERIFY(shiftly.panel->pdf_view->document()->pageCount() >= 1);
        QVERIFY(shiftly.panel->pdf_view->document()->getAllText(0).text().contains(
            QString::fromLatin1(cvn::test::WRITER_WORDS)));
    }

    void refusals_before_a_run_data()
    {
        QTest::addColumn<bool>("with_source");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString bad_name = QStringLiteral("Enter a valid filename without folder separators.");
        QTest::newRow("no source") << false << "/tmp" << "report" << "Add at least one source file.";
        QTest::newRow("no folder") << true << "" << "report" << "Choose an output folder.";
        QTest::newRow("empty name") << true << "/tmp" << "  " << bad_name;
        QTest::newRow("slash") << true << "/tmp" << "sub/report" << bad_name;
        QTest::newRow("backslash") << true << "/tmp" << "sub\\report" << bad_name;
    }

    void refusals_before_a_run()
    {
        QFETCH(bool, with_source);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TempTree tree;
        Shiftly shiftly(with_source ? QStringList{tree.make_file("a.txt", "a")} : QStringList{});
        shiftly.panel->output_folder->setText(folder);
        shiftly.panel->filename->setText(name);
        shiftly.panel->btn_convert->click();
        const QList<PromptRecord>& records = shiftly.window.prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[0].title, QStringLiteral("Shiftly"));
        QCOMPARE(records[0].text, message);
        QVERIFY(!shiftly.panel->worker());
        QCOMPARE(shiftly.panel->filename->text(), name);
    }

    void an_existing_name_is_refused_and_kept()
    {
        TempTree tree;
        tree.make_file("out/report.pdf", "mine");
        Shiftly shiftly({tree.make_file("a.txt", "a")});
        shiftly.panel->output_folder->setText(tree.path("out"));
        shiftly.panel->filename->setText(QStringLiteral("report"));
        shiftly.panel->btn_convert->click();
        QCOMPARE(shiftly.panel->filename->text(), QStringLiteral("report.pdf"));
        const QList<PromptRecord>& records = shiftly.window.prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].title, QStringLiteral("Shiftly"));
        QCOMPARE(records[0].text, QStringLiteral("That filename already exists. Choose another name."));
        QVERIFY(!shiftly.panel->worker());
        QCOMPARE(tree.read("out/report.pdf"), QByteArray("mine"));
    }

    // The name is free when the run starts and taken before it ends: the
    // newcomer stays and the PDF goes beside it, under the name it is told by.
    void a_file_that_takes_the_name_during_the_run_stays()
    {
        TempTree tree;
        auto office = std::make_shared<HeldOffice>();
        office->writes_pdf = true;
        office->release(cvn::platform::OfficeExportPurpose::preview);
        Shiftly shiftly({tree.make_file("a.docx", "x")}, office);
        // A folder text ending in "/" takes the name without a second one.
        shiftly.panel->output_folder->setText(tree.path("out") + u'/');
        shiftly.panel->filename->setText(QStringLiteral("report.PDF"));
        shiftly.panel->convert();
        QVERIFY(shiftly.panel->worker());
        tree.make_file("out/report.PDF", "mine");
        office->release(cvn::platform::OfficeExportPurpose::conversion);
        QVERIFY(QTest::qWaitFor([&] { return !shiftly.panel->worker(); }, 30'000));

        QCOMPARE(shiftly.panel->filename->text(), QStringLiteral("report.PDF"));
        QCOMPARE(tree.read("out/report.PDF"), QByteArray("mine"));
        QCOMPARE(cvn::test::entries(tree.path("out")), QStringList({"report.PDF", "report_2.PDF"}));
        QCOMPARE(shiftly.panel->status->text(), QStringLiteral("Created: ") + tree.path("out/report_2.PDF"));
        QVERIFY(shiftly.window.prompts().records().isEmpty());
    }

    void close_asks_and_refuses_while_converting()
    {
        TempTree tree;
        auto office = std::make_shared<HeldOffice>();
        Shiftly shiftly({tree.make_file("a.docx", "x")}, office);
        QVERIFY(shiftly.panel->preview_worker());
        QSignalSpy closed(&*shiftly.panel, &cvn::StudioPanel::embeddedClosed);
        cvn::test::FakePrompts& prompts = shiftly.window.prompts();

        prompts.script(PromptReply::answer(cvn::ui::Answer::No));
        shiftly.panel->btn_close->click();
        QCOMPARE(prompts.records().size(), 1);
        QCOMPARE(prompts.records()[0].kind, PromptRecord::Kind::Question);
        QCOMPARE(prompts.records()[0].title, QStringLiteral("Close Shiftly"));
        QCOMPARE(prompts.records()[0].text, QStringLiteral("Current work will be lost. Continue to close?"));
        QCOMPARE(prompts.records()[0].default_button, QStringLiteral("No"));
        QCOMPARE(closed.size(), 0);

        shiftly.panel->output_folder->setText(tree.path());
        shiftly.panel->filename->setText(QStringLiteral("held"));
        shiftly.panel->convert();
        QThread* job = shiftly.panel->worker();
        QVERIFY(job);
        QCOMPARE(shiftly.instruction(), QStringLiteral("Please wait while the selected files are converted and combined."));
        QVERIFY(!shiftly.panel->btn_convert->isEnabled());
        // A second run and a drop are refused meanwhile.
        shiftly.panel->convert();
        QCOMPARE(shiftly.panel->worker(), job);
        QVERIFY(shiftly.panel->busy());
        prompts.script(PromptReply::answer(cvn::ui::Answer::Yes));
        shiftly.panel->btn_close->click();
        QCOMPARE(prompts.records().size(), 3);
        QCOMPARE(prompts.records()[2].kind, PromptRecord::Kind::Information);
        QCOMPARE(prompts.records()[2].text, QStringLiteral("Wait for the current conversion to finish."));
        QCOMPARE(closed.size(), 0);

        // The held export writes nothing, so the run fails and leaves nothing.
        office->release(cvn::platform::OfficeExportPurpose::conversion);
        QVERIFY(QTest::qWaitFor([&] { return !shiftly.panel->worker(); }, 30'000));
        QCOMPARE(prompts.records().size(), 4);
        QCOMPARE(prompts.records()[3].kind, PromptRecord::Kind::Warning);
        QCOMPARE(prompts.records()[3].title, QStringLiteral("Shiftly Error"));
        QCOMPARE(shiftly.panel->status->text(), QStringLiteral("Conversion failed"));
        QCOMPARE(shiftly.instruction(), CHOOSE);
        QVERIFY(shiftly.panel->btn_convert->isEnabled());
        QCOMPARE(cvn::test::entries(tree.path()), QStringList{"a.docx"});

        // Idle: Yes closes; the preview still rendering is dropped when it ends.
        prompts.script(PromptReply::answer(cvn::ui::Answer::Yes));
        shiftly.panel->btn_close->click();
        QCOMPARE(closed.size(), 1);
        QPointer<QThread> preview = shiftly.panel->preview_worker();
        QVERIFY(preview);
        shiftly.panel.reset();
        office->release(cvn::platform::OfficeExportPurpose::preview);
        QVERIFY(QTest::qWaitFor([&] { return preview.isNull(); }, 30'000));
    }

    void a_closed_panel_drops_a_late_preview()
    {
        TempTree tree;
        auto office = std::make_shared<HeldOffice>();
        Shiftly shiftly({tree.make_file("a.docx", "x")}, office);
        QSignalSpy shown(&shiftly.panel->office_preview(), &cvn::studios::OfficePreview::pdf_shown);
        QPointer<QThread> preview = shiftly.panel->preview_worker();
        shiftly.window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        shiftly.panel->btn_close->click();
        office->writes_pdf = true;
        office->release(cvn::platform::OfficeExportPurpose::preview);
        QVERIFY(QTest::qWaitFor([&] { return preview.isNull(); }, 30'000));
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 0);
        QVERIFY(shiftly.panel->office_preview()._office_preview_cache.empty());
        QCOMPARE(shiftly.message(), QStringLiteral("Rendering document pages with LibreOffice…"));
    }
};

CVN_TEST_MAIN(TestDocumentStudio)
#include "tst_document_studio.moc"
