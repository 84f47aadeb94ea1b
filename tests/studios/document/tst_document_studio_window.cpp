// Shiftly as the program's window hosts it: the launcher builds it through
// the program's own factory with the card's files, "Add Selected" routes PDFs
// to Folivo, and leaving the window waits for a preview that still renders.
#include "studios/document/document_studio.h"

#include "cvn/ui/studio_tool_button.h"
#include "studios/studio_factories.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <sys/stat.h>

using cvn::PaneId;
using cvn::studios::DocumentStudio;
using cvn::test::PromptReply;
using cvn::test::TempTree;
using cvn::test::TestStudios;
using cvn::test::TestWindow;

namespace {

// The program's Studios, with a test Studio as Folivo.
cvn::test::WindowSetup program_studios(TestStudios& folivo)
{
    cvn::test::WindowSetup setup;
    setup.studios = cvn::studio_factories();
    // Inserting under the existing key "edit" replaces the program's entry, so PDFs sent there
    // reach a panel the test can question. The tests declare the test Studios before the window,
    // so they outlive it.
    setup.studios.insert(QStringLiteral("edit"), folivo.factories({QStringLiteral("edit")}).value(QStringLiteral("edit")));
    return setup;
}

// Takes the user's way: open the tool with the files, then press start on the welcome card.
// Returns null when no card appears or when the active panel is not a DocumentStudio. A later call
// goes the same way and is expected to return the panel that is already open.
DocumentStudio* start_shiftly(TestWindow& window, const QStringList& paths)
{
    window->open_document_tool(paths);
    const cvn::StudioWelcomePage* card = window->studio_hosting().welcome_page();
    if (!card)
        return nullptr;
    card->start_button()->click();
    return qobject_cast<DocumentStudio*>(window->active_studio_window());
}

}  // namespace

class TestDocumentStudioWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_launcher_builds_shiftly_with_the_cards_files()
    {
        TempTree tree;
        const QString text = tree.make_file("a.txt", "alpha");
        const QString fifo = tree.path("x.txt");
        // A FIFO passes for a text file by its suffix, but opening one for reading blocks until
        // something writes to it. The list has to drop it before a preview or run tries.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        TestStudios folivo;
        TestWindow window(program_studios(folivo));
        QVERIFY(window.settle());
        QVERIFY(window->btn_document_tool->isEnabled());

        DocumentStudio* shiftly = start_shiftly(window, {fifo, text});
        QVERIFY(shiftly);
        QCOMPARE(window->right_pane_stack->currentWidget(), shiftly);
        QVERIFY(window->btn_document_tool->isChecked());
        QCOMPARE(shiftly->kind(), QStringLiteral("convert"));
        QCOMPARE(shiftly->files(), QStringList{text});
        // Read without a wait, so the text preview has to be filled by the time the start click
        // returns.
        QCOMPARE(shiftly->text_preview->toPlainText(), QStringLiteral("alpha"));

        // The same launcher again shows the same panel with its list.
        QCOMPARE(start_shiftly(window, {}), shiftly);
        QCOMPARE(shiftly->files(), QStringList{text});
    }

    void add_selected_routes_pdfs_to_folivo()
    {
        TempTree tree;
        tree.make_file("b.txt", "bravo");
        tree.make_file("y.pdf", "%PDF-1.4");
        TestStudios folivo;
        TestWindow window(program_studios(folivo));
        QVERIFY(window.settle());
        QVERIFY(cvn::test::open_folder(window, PaneId::Left, tree.path().mid(1)));
        DocumentStudio* shiftly = start_shiftly(window, {});
        QVERIFY(shiftly);
        QCOMPARE(cvn::test::select(*window, PaneId::Left, {"b.txt", "y.pdf"}), 2);
        // The selection was made in the left pane, and that pane is made the active one before the
        // button is pressed.
        window->set_active_pane(PaneId::Left);
        shiftly->btn_add->click();

        // One mixed selection is split: the text file joins Shiftly's list, the PDF goes to Folivo
        // alone, and Folivo ends up as the active panel.
        QCOMPARE(shiftly->files(), QStringList{tree.path("b.txt")});
        QCOMPARE(folivo.last(QStringLiteral("edit"))->paths(), QStringList{tree.path("y.pdf")});
        QCOMPARE(window->active_studio_window(), folivo.last(QStringLiteral("edit")));
    }

    void leaving_the_window_waits_for_a_rendering_preview()
    {
        TestStudios folivo;
        TestWindow window(program_studios(folivo));
        QVERIFY(window.settle());
        window->show();
        // A Word file needs a background conversion for its preview, so a worker is still there
        // when the window is asked to close. A plain text file would leave nothing to wait for.
        DocumentStudio* shiftly = start_shiftly(window, {cvn::test::office_fixture(QStringLiteral(".docx"))});
        QVERIFY(shiftly);
        // QPointer turns null when the thread object is deleted, so the last check can tell a
        // deleted worker from one that still exists.
        QPointer<QThread> preview = shiftly->preview_worker();
        QVERIFY(preview);
        // The reply is queued before close(), because the question comes up during that call and
        // nothing else would answer it.
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        QVERIFY(window->close());
        QVERIFY(window->shutdown_sequence().complete());
        // Both outcomes are fine: the worker was already deleted, or it still exists but its
        // thread has finished. A thread running past this point would outlive its window.
        QVERIFY(!preview || preview->isFinished());
    }
};

CVN_TEST_MAIN(TestDocumentStudioWindow)
#include "tst_document_studio_window.moc"
