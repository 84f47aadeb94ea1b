// Folivo as the program's window hosts it, through the program's own
// factory: its launcher, a pane PDF's "Open in Folivo", and the hand-off of
// a PDF given to the document tool; each ends with the file's pages loaded.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/pane_table_host.h"
#include "cvn/ui/studio_tool_button.h"
#include "studios/studio_factories.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QStackedWidget>

#include <algorithm>

using cvn::PaneId;
using cvn::studios::PdfEditStudio;
using cvn::test::TestWindow;
using cvn::ui::PaneCommand;

namespace {

cvn::test::WindowSetup program_studios()
{
    cvn::test::WindowSetup setup;
    setup.studios = cvn::studio_factories();
    return setup;
}

// The card's tool, or empty without a card on the right pane.
QString card_tool(const cvn::Wayfold& window)
{
    const cvn::StudioWelcomePage* page = window.studio_hosting().welcome_page();
    return page && window.right_pane_stack->currentWidget() == page ? page->tool_name() : QString();
}

const QTableWidgetItem& row_named(cvn::Wayfold& window, PaneId pane, const QString& name)
{
    cvn::ui::DraggableTableWidget* table = window.table(pane);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(cvn::ui::NAME_ROLE).toString() == name)
            return *table->item(row, 0);
    }
    qFatal("no row named %s", qPrintable(name));
}

// Starts the card's Studio; Folivo once it has loaded `pages` pages.
PdfEditStudio* started_folivo(cvn::Wayfold& window, int pages)
{
    window.studio_hosting().welcome_page()->start_button()->click();
    auto* folivo = qobject_cast<PdfEditStudio*>(window.active_studio_window());
    if (!folivo || window.right_pane_stack->currentWidget() != folivo)
        return nullptr;
    const bool loaded = QTest::qWaitFor(
        [&] { return !folivo->import_worker() && folivo->session().pages.size() == pages; }, 60'000);
    return loaded ? folivo : nullptr;
}

}  // namespace

class TestPdfEditWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_launcher_opens_folivo()
    {
        cvn::test::TwoFolders panes(program_studios());
        TestWindow& window = panes.window();
        QVERIFY(window->btn_edit_tool->isEnabled());
        window->btn_edit_tool->click();
        QCOMPARE(card_tool(*window), QStringLiteral("Folivo"));
        QVERIFY(started_folivo(*window, 0));
        QVERIFY(window->btn_edit_tool->isChecked());
    }

    // "Open in Folivo" on a pane PDF, and a PDF handed to the document
    // tool, which Folivo takes instead.
    void a_pane_pdf_opens_in_folivo_data()
    {
        QTest::addColumn<bool>("from_menu");
        QTest::newRow("Open in Folivo") << true;
        QTest::newRow("handed to the document tool") << false;
    }
    void a_pane_pdf_opens_in_folivo()
    {
        QFETCH(bool, from_menu);
        cvn::test::TwoFolders panes(program_studios());
        panes.left.make_file("report.pdf", cvn::test::simple_pdf(3));
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        const QPoint row = cvn::test::row_centre(*window, PaneId::Left, "report.pdf");
        if (from_menu) {
            const QList<cvn::PaneMenuEntry> entries = window->context_menu_entries(PaneId::Left, row);
            const auto entry = std::find_if(entries.cbegin(), entries.cend(), [](const cvn::PaneMenuEntry& shown) {
                return shown.command == PaneCommand::open_in_folivo;
            });
            QVERIFY(entry != entries.cend() && entry->enabled);
            window->run_pane_command(PaneId::Left, PaneCommand::open_in_folivo, true);
        } else {
            window->open_in_studio(PaneId::Left, row_named(*window, PaneId::Left, "report.pdf"), "convert");
        }
        QCOMPARE(card_tool(*window), QStringLiteral("Folivo"));
        PdfEditStudio* folivo = started_folivo(*window, 3);
        QVERIFY(folivo);
        QCOMPARE(folivo->session().paths.values(), QStringList{panes.left.path("report.pdf")});
    }
};

CVN_TEST_MAIN(TestPdfEditWindow)
#include "tst_pdf_edit_window.moc"
