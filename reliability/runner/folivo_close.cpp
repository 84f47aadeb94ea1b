// Folivo closed at seeded moments of its work: into an import of a large
// PDF, into an Office import whose LibreOffice would take 30 s, and while
// the user pages through a document with its previews rendering. Either
// Folivo's own Close is pressed (refused with its text while an import
// runs, asked and confirmed once there are pages) and then the window is
// closed, or the window is closed at once. Whatever the moment:
//  - the window goes within GONE_LIMIT_MS of its close being confirmed, and
//    a confirmed Folivo close destroys the panel within that time too;
//  - no thread of the window's is left running, then or a moment later;
//  - no LibreOffice process group of the import is left, nor any
//    "cvn-folivo-*" or "cvn-office-*" folder in the private temp folder;
//  - no box opens beyond the close's own questions and refusal.
// The quick run is in the sanitized build, where a sanitizer report ends it.
#include "campaign_table.h"
#include "folivo_stage.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "window/studio_host/studio_hosting.h"
#include "window/studio_host/studio_kinds.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace cvn::reliability {
namespace {

constexpr int CASES = 30;
constexpr int GONE_LIMIT_MS = 3000;
constexpr int PAGE_TURN_MS = 30;
// Long enough after the close for a late end to start anything new.
constexpr int SETTLE_MS = 300;
constexpr int IMPORT_LIMIT_MS = 60000;
// The moments: up to this share of an undisturbed PDF import (measured
// once a run, so that they fall alike in the sanitized and the release
// build), of the Office import's first OFFICE_MS, or of PAGING_MS of paging;
// neither of those ends on its own.
constexpr int LATEST_PERCENT = 125;
constexpr int OFFICE_MS = 2000;
constexpr int PAGING_MS = 1200;

const QString FOLIVO = QString::fromLatin1(studios::PdfEditStudio::TITLE);
const QString CLOSE_REFUSED = QStringLiteral("Wait for the PDF operation to finish.");
const QString CLOSE_QUESTION = QStringLiteral("Close Folivo");
const QString EXIT_QUESTION = QStringLiteral("Confirm Exit");

enum class Work { pdf_import, office_import, paging };
enum class Closer { window, panel };

const char* work_name(Work work)
{
    switch (work) {
    case Work::pdf_import:
        return "an import of a 3,000-page PDF";
    case Work::office_import:
        return "the first 2 s of an Office import";
    case Work::paging:
        return "1.2 s of paging with previews rendering";
    }
    return "";
}

void wait_for_imports(const studios::PdfEditStudio& panel)
{
    if (!QTest::qWaitFor([&panel] { return !panel.import_worker() && panel.imports().waiting() == 0; },
                         IMPORT_LIMIT_MS))
        throw std::runtime_error("an import did not end");
}

// How long an undisturbed import of the large PDF takes, from Folivo's
// opening to its end.
int measured_import_ms()
{
    FolivoStage stage;
    const QString path = folivo_fixtures().large_pdf;
    QElapsedTimer clock;
    clock.start();
    wait_for_imports(stage.open({path}));
    const int taken = int(clock.elapsed());
    stage.window().prompts().script(test::PromptReply::answer(ui::Answer::Yes));
    stage.window()->close();
    return taken;
}

int length_ms(Work work)
{
    switch (work) {
    case Work::pdf_import: {
        static const int pdf_import = measured_import_ms();
        return pdf_import;
    }
    case Work::office_import:
        return OFFICE_MS;
    case Work::paging:
        return PAGING_MS;
    }
    return 0;
}

// Turns to the next page every PAGE_TURN_MS, from the first again after the last.
void start_paging(studios::PdfEditStudio& panel, QTimer& turns)
{
    wait_for_imports(panel);
    if (panel.page_list->count() != folivo_fixtures().paged_pages)
        throw std::runtime_error("the paged PDF did not import");
    QObject::connect(&turns, &QTimer::timeout, &panel, [&panel] {
        panel.page_list->setCurrentRow((panel.page_list->currentRow() + 1) % panel.page_list->count());
    });
    turns.start(PAGE_TURN_MS);
}

studios::PdfEditStudio& start_work(Work work, FolivoStage& stage, QTimer& turns)
{
    // A second import waits behind the first, as when the user adds more.
    switch (work) {
    case Work::pdf_import:
        return stage.open({folivo_fixtures().large_pdf, folivo_fixtures().paged_pdf});
    case Work::office_import:
        return stage.open({stage.office_document(), folivo_fixtures().paged_pdf});
    case Work::paging:
        break;
    }
    studios::PdfEditStudio& panel = stage.open({folivo_fixtures().paged_pdf});
    start_paging(panel, turns);
    return panel;
}

QString state_of(Work work, const studios::PdfEditStudio& panel)
{
    if (work != Work::paging)
        return panel.import_worker() ? QStringLiteral("during the import") : QStringLiteral("after the import ended");
    return panel.workers().isEmpty() ? QStringLiteral("while paging, between renders")
                                     : QStringLiteral("while paging, a preview rendering");
}

// Folivo's Close: refused with its text while an import runs; otherwise
// asked when there are pages, confirmed, and the panel goes.
void close_panel(FolivoStage& stage, studios::PdfEditStudio& panel, Findings& found)
{
    test::FakePrompts& prompts = stage.window().prompts();
    const bool importing = panel.import_worker() != nullptr;
    const qsizetype panel_pages = panel.session().pages.size();
    const bool has_pages = panel_pages > 0;
    const qsizetype shown_before = prompts.records().size();
    if (!importing && has_pages)
        prompts.script(test::PromptReply::answer(ui::Answer::Yes));
    const QPointer<studios::PdfEditStudio> guarded(&panel);
    QElapsedTimer closing;
    closing.start();
    panel.btn_close->click();
    const QList<test::PromptRecord> shown = prompts.records().mid(shown_before);
    const StudioPanel* hosted = stage.window()->studio_hosting().studio_of(EDIT_KIND);
    if (importing) {
        if (shown.size() != 1 || shown[0].title != FOLIVO || shown[0].text != CLOSE_REFUSED)
            found.fail(QStringLiteral("Folivo's close during the import was not refused with its text"));
        if (hosted != &panel)
            found.fail(QStringLiteral("Folivo went although its close was refused"));
        return;
    }
    if (has_pages != (shown.size() == 1 && shown[0].title == CLOSE_QUESTION))
        found.fail(QStringLiteral("Folivo's close opened %1 boxes with %2 pages")
                       .arg(shown.size())
                       .arg(panel_pages));
    if (hosted)
        found.fail(QStringLiteral("Folivo stayed after its close was confirmed"));
    if (!QTest::qWaitFor([&guarded] { return guarded.isNull(); }, GONE_LIMIT_MS))
        found.fail(QStringLiteral("the closed Folivo was not destroyed within %1 ms").arg(GONE_LIMIT_MS));
    found.figure = QStringLiteral("Folivo gone in %1 ms, ").arg(closing.elapsed());
}

void check_running(FolivoStage& stage, const QString& when, Findings& found)
{
    const QStringList running = stage.running_threads();
    if (!running.isEmpty()) {
        ++found.crashes;
        found.fail(QStringLiteral("%1 %2 running").arg(when, running.join(QStringLiteral(", "))));
    }
}

void check_leftovers(FolivoStage& stage, Findings& found)
{
    for (const QString& group : stage.live_office_groups())
        found.fail(QStringLiteral("LibreOffice's process group %1 still runs").arg(group));
    for (const QString& folder : stage.new_temp_folders()) {
        ++found.part_files;
        found.fail(QStringLiteral("left in the private temp folder: ") + folder);
    }
    test::FakePrompts& prompts = stage.window().prompts();
    if (!prompts.problems().isEmpty())
        found.fail(QStringLiteral("the prompts: ") + prompts.problems().join(QStringLiteral("; ")));
    for (const test::PromptRecord& box : prompts.records()) {
        if (box.title != EXIT_QUESTION && box.title != CLOSE_QUESTION && box.text != CLOSE_REFUSED)
            found.fail(QStringLiteral("a box opened: %1: %2").arg(box.title, box.text));
    }
}

void close_folivo(Work work, Closer closer, int percent, Findings& found)
{
    const int after_ms = length_ms(work) * percent / 100;
    FolivoStage stage;
    QTimer turns;
    studios::PdfEditStudio& panel = start_work(work, stage, turns);
    QTest::qWait(after_ms);
    // Nobody turns a page once the close is under way.
    turns.stop();
    const QString state = state_of(work, panel);
    if (closer == Closer::panel)
        close_panel(stage, panel, found);

    test::TestWindow& window = stage.window();
    window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
    QElapsedTimer closing;
    closing.start();
    window->close();
    const qint64 close_ms = closing.elapsed();
    found.figure += QStringLiteral("window gone in %1 ms, closed %2 ms in, %3").arg(close_ms).arg(after_ms).arg(state);
    found.ending = QStringLiteral("closed ") + state;
    if (window->isVisible() || !window->shutdown_sequence().complete())
        found.fail(QStringLiteral("the window did not go"));
    if (close_ms > GONE_LIMIT_MS)
        found.fail(QStringLiteral("the window took %1 ms to go").arg(close_ms));
    check_running(stage, QStringLiteral("after the close:"), found);
    QTest::qWait(SETTLE_MS);
    check_running(stage, QStringLiteral("a moment after the close:"), found);
    check_leftovers(stage, found);
}

}  // namespace

Campaign folivo_close_campaign()
{
    return {QStringLiteral("folivo_close"), QStringLiteral("Folivo closed mid-work"), [](QRandomGenerator& random) {
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    const Work work = Work(index % 3);
                    const Closer closer = (index / 3) % 2 == 0 ? Closer::window : Closer::panel;
                    const int percent = int(random.bounded(LATEST_PERCENT));
                    const QString who =
                        closer == Closer::window ? QStringLiteral("the window closed") : QStringLiteral("Folivo closed");
                    cases.push_back({QStringLiteral("%1 at %2 % of %3").arg(who).arg(percent).arg(work_name(work)),
                                     [work, closer, percent](Findings& found) {
                                         close_folivo(work, closer, percent, found);
                                     }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
