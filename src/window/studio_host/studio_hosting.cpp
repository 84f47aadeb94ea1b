/*
 * Keeps one slot per Studio kind and switches the right pane's stack between the explorer, a
 * welcome page and the Studios. A launcher click shows the welcome page, whose start button leads
 * to open_studio, which builds the Studio or brings back the one in its slot. A Studio leaves the
 * pane in two ways: close_active_studio and background_zip_studio only hide it, while
 * restore_right_explorer empties its slot and deletes it once its threads have ended.
 * active_studio_ names the Studio that was opened last and not yet left.
 */
#include "window/studio_host/studio_hosting.h"

#include "cvn/ui/studio_tool_button.h"
#include "window/studio_host/studio_drop_target.h"
#include "window/studio_host/studio_kinds.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace cvn {
namespace {

const QString ZIP_IN_BACKGROUND =
    QStringLiteral("ZIP operation is continuing in the background — click ZIP to view progress");

// Shiftly and Pixory are built with their first files; Folivo gets them once shown.
bool takes_files_when_built(const QString& kind)
{
    return kind == CONVERT_KIND || kind == IMAGE_KIND;
}

bool takes_files(const QString& kind)
{
    return takes_files_when_built(kind) || kind == EDIT_KIND;
}

// The slot of `kind` in `slots`, const or not; null for an unknown kind.
template <typename Slots>
auto* slot_of(Slots& slots, const QString& kind)
{
    const auto found = std::find_if(slots.begin(), slots.end(), [&kind](const auto& slot) { return slot.kind == kind; });
    return found == slots.end() ? nullptr : &*found;
}

}  // namespace

StudioHosting::StudioHosting(StudioHostingWidgets widgets, StudioHostingHooks hooks, StudioHost& host,
                             ui::Prompts& prompts, QMap<QString, StudioFactory> factories, QObject* parent)
    : QObject(parent)
    , widgets_(std::move(widgets))
    , hooks_(std::move(hooks))
    , host_(host)
    , prompts_(prompts)
    , downloads_(new StudioDownloads(hooks_.start_download, this))
{
    // Each kind needs an entry in the launchers map: value() gives null for an absent one, and
    // _set_studio_button uses every slot's launcher, even that of a kind without a factory.
    slots_ = {{{CONVERT_KIND, QStringLiteral("Shiftly"), widgets_.launchers.value(CONVERT_KIND), {}, {}},
               {IMAGE_KIND, QStringLiteral("Pixory"), widgets_.launchers.value(IMAGE_KIND), {}, {}},
               {EDIT_KIND, QStringLiteral("Folivo"), widgets_.launchers.value(EDIT_KIND), {}, {}},
               {ZIP_KIND, QStringLiteral("Bundra"), widgets_.launchers.value(ZIP_KIND), {}, {}},
               {CALC_KIND, QStringLiteral("Tallyo"), widgets_.launchers.value(CALC_KIND), {}, {}}}};
    for (StudioSlot& slot : slots_) {
        slot.build = factories.value(slot.kind);
        // A kind whose Studio is not in this build keeps its launcher disabled.
        if (!slot.build)
            continue;
        slot.launcher->setEnabled(true);
        const QString kind = slot.kind;
        connect(slot.launcher, &QPushButton::clicked, this, [this, kind] { show_welcome(kind); });
    }
}

// Throws for an unknown kind, whereas studio_of and can_build answer it with null and false.
StudioHosting::StudioSlot& StudioHosting::studio_slot(const QString& kind)
{
    if (StudioSlot* slot = slot_of(slots_, kind))
        return *slot;
    throw std::out_of_range("no Studio kind " + kind.toStdString());
}

StudioPanel* StudioHosting::studio_of(const QString& kind) const
{
    const StudioSlot* slot = slot_of(slots_, kind);
    return slot ? slot->studio.data() : nullptr;
}

bool StudioHosting::can_build(const QString& kind) const
{
    const StudioSlot* slot = slot_of(slots_, kind);
    return slot && slot->build;
}

void StudioHosting::show_welcome(const QString& kind, const QStringList& paths)
{
    const StudioSlot& slot = studio_slot(kind);
    // A tool not in this build has nothing to start.
    if (!slot.build)
        return;
    // The paths wait in the closure until the start button is clicked; closing the page drops
    // them.
    show_studio_welcome(slot.tool, studio_welcome_description(kind), [this, kind, paths] { open_studio(kind, paths); });
}

void StudioHosting::show_studio_welcome(const QString& tool_name, const QString& description,
                                        std::function<void()> start)
{
    QStackedWidget* stack = widgets_.right_pane_stack;
    // removeWidget only takes the old page out of the stack, so it must be deleted as well. At
    // most one welcome page is in the stack at a time.
    if (welcome_page_) {
        stack->removeWidget(welcome_page_);
        welcome_page_->deleteLater();
    }
    auto* page = new StudioWelcomePage(tool_name, description, hooks_.dark_mode(), *widgets_.artwork, stack);
    connect(page->start_button(), &QPushButton::clicked, this,
            [this, page, start = std::move(start)] { _start_studio_from_welcome(page, start); });
    connect(page->close_button(), &QPushButton::clicked, this, [this, page] { _close_studio_welcome(page); });
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    welcome_page_ = page;
    _set_studio_button(tool_name);
}

void StudioHosting::_start_studio_from_welcome(StudioWelcomePage* page, const std::function<void()>& start)
{
    // Started first, so that a Studio is already the current page when the welcome page leaves the
    // stack. The start may itself have replaced this page, hence the checks that follow. The page
    // is deleted later because this runs inside its own button's signal, from a closure tied to
    // that button.
    start();
    if (widgets_.right_pane_stack->indexOf(page) >= 0)
        widgets_.right_pane_stack->removeWidget(page);
    page->deleteLater();
    if (welcome_page_ == page)
        welcome_page_ = nullptr;
}

void StudioHosting::_close_studio_welcome(StudioWelcomePage* page)
{
    // A page that has since been replaced must not switch the pane.
    if (page != welcome_page_)
        return;
    show_right_explorer();
    welcome_page_ = nullptr;
    widgets_.right_pane_stack->removeWidget(page);
    page->deleteLater();
}

void StudioHosting::_set_studio_button(const std::optional<QString>& tool_name)
{
    // Unchecks all launchers for nullopt, and also for a tool name that no slot carries.
    for (const StudioSlot& slot : slots_)
        slot.launcher->setChecked(tool_name && *tool_name == slot.tool);
}

void StudioHosting::open_studio(const QString& kind, const QStringList& paths)
{
    StudioSlot& slot = studio_slot(kind);
    if (!slot.build)
        return;
    // Null when the kind was never opened or its Studio was closed for good; a hidden Studio is
    // still in its slot and comes back as it was left.
    StudioPanel* studio = slot.studio;
    const bool built_now = !studio;
    // A Studio that is already current stays so: hiding it would report its
    // running job as sent to the background.
    if (studio != active_studio_)
        close_active_studio();
    if (built_now) {
        studio = build_studio(slot, paths);
        // The previous Studio is hidden by now, so a failed build leaves the explorer showing, and
        // the empty slot lets the next call try again.
        if (!studio)
            return;
    }
    active_studio_ = studio;
    widgets_.right_pane_stack->setCurrentWidget(studio);
    studio->show();
    _set_studio_button(slot.tool);
    // Keeps files from being added twice. The first open of "image" with a.png hands it to the
    // factory, so add_paths is skipped; a second open uses add_paths. "edit" uses add_paths both
    // times, and "zip" and "calc" get no paths here.
    if (takes_files(kind) && !(built_now && takes_files_when_built(kind)))
        studio->add_paths(paths);
}

StudioPanel* StudioHosting::build_studio(StudioSlot& slot, const QStringList& paths)
{
    std::unique_ptr<StudioPanel> built =
        slot.build(host_, widgets_.window, takes_files_when_built(slot.kind) ? paths : QStringList());
    if (!built)
        return nullptr;
    // Ownership passes from the unique_ptr to the stack, which becomes the widget's parent in
    // addWidget below.
    StudioPanel* studio = built.release();
    slot.studio = studio;
    connect(studio, &StudioPanel::embeddedClosed, this, [this, studio] { restore_right_explorer(studio); });
    connect(studio, &StudioPanel::backgroundRequested, this, [this, studio] { background_zip_studio(studio); });
    hooks_.install_drop(studio);
    widgets_.right_pane_stack->addWidget(studio);
    return studio;
}

// Hides the active Studio but leaves it in its slot with any job still running. The result is true
// on both paths.
bool StudioHosting::close_active_studio()
{
    if (!active_studio_)
        return true;
    // Remembered because the check for the ZIP Studio comes after active_studio_ is cleared.
    StudioPanel* hidden = active_studio_;
    show_right_explorer();
    active_studio_ = nullptr;
    if (hidden == studio_of(ZIP_KIND) && zip_job_running())
        hooks_.show_status(ZIP_IN_BACKGROUND, ui::StatusKind::success);
    return true;
}

void StudioHosting::background_zip_studio(StudioPanel* studio)
{
    // A request from a Studio that is no longer active is ignored, so it can't take the pane away
    // from another one.
    if (!studio || studio != active_studio_)
        return;
    show_right_explorer();
    active_studio_ = nullptr;
    hooks_.show_status(ZIP_IN_BACKGROUND, ui::StatusKind::success);
}

void StudioHosting::restore_right_explorer(StudioPanel* studio)
{
    if (!studio || studio != active_studio_)
        return;
    // The explorer becomes current before the Studio is taken out, so the stack doesn't pick a
    // page by itself. Emptying the slot makes the next open_studio build a new Studio, even while
    // this one still waits for its threads.
    show_right_explorer();
    widgets_.right_pane_stack->removeWidget(studio);
    active_studio_ = nullptr;
    for (StudioSlot& slot : slots_) {
        if (slot.studio == studio)
            slot.studio = nullptr;
    }
    // What it asked for and has not received stays undelivered.
    downloads_->forget(studio);
    delete_studio_when_idle(studio);
}

void StudioHosting::delete_studio_when_idle(StudioPanel* studio)
{
    // An idle Studio never enters closing_studios_.
    if (!studio->has_running_thread()) {
        finish_closed_studio(studio);
        return;
    }
    // Destroying a running thread aborts the program: the Studio goes once
    // the last of its threads has ended, and leaving waits for them meanwhile.
    closing_studios_.append(studio);
    const QPointer<StudioPanel> guarded(studio);
    // Each thread gets a connection, and its end is checked against all the others: with two
    // threads, the first to finish finds the other running and does nothing, and the second one
    // completes the closing. The guarded pointer covers a Studio destroyed in the meantime.
    for (const BackgroundJob& job : studio->background_jobs()) {
        connect(job.thread, &QThread::finished, this, [this, guarded] {
            if (guarded && !guarded->has_running_thread()) {
                closing_studios_.removeAll(guarded);
                finish_closed_studio(guarded);
            }
        });
    }
}

void StudioHosting::finish_closed_studio(StudioPanel* studio)
{
    // A thread that has said it finished may still be leaving its run.
    for (const BackgroundJob& job : studio->background_jobs())
        job.thread->wait();
    // Cut off first, so that no signal of the Studio reaches this object before the deferred
    // deletion.
    studio->disconnect(this);
    studio->deleteLater();
}

// Leaves active_studio_ alone; callers that give up the Studio clear it themselves.
void StudioHosting::show_right_explorer()
{
    widgets_.right_pane_stack->setCurrentWidget(widgets_.right_explorer_page);
    _set_studio_button(std::nullopt);
}

// True for hidden Studios as well as the active one, but not for one that is closed and waiting
// for its threads.
bool StudioHosting::hosts_studio(const StudioPanel* studio) const
{
    return studio && std::any_of(slots_.cbegin(), slots_.cend(),
                                 [studio](const StudioSlot& slot) { return slot.studio == studio; });
}

// Looks in the slot, not at active_studio_, so a job of a hidden ZIP Studio counts too.
bool StudioHosting::zip_job_running() const
{
    const StudioPanel* zip = studio_of(ZIP_KIND);
    const QThread* job = zip ? zip->worker() : nullptr;
    return job && job->isRunning();
}

QList<BackgroundJob> StudioHosting::background_jobs() const
{
    QList<BackgroundJob> jobs;
    for (const StudioSlot& slot : slots_) {
        if (slot.studio)
            jobs.append(slot.studio->background_jobs());
    }
    // Closed Studios have left their slots, so their jobs would be missed without this second
    // list.
    for (const QPointer<StudioPanel>& closing : closing_studios_) {
        if (closing)
            jobs.append(closing->background_jobs());
    }
    return jobs;
}

void StudioHosting::hide_drop_badges()
{
    // Goes over every built Studio, since a hidden one may still have its badge timer running.
    for (const StudioSlot& slot : slots_) {
        if (StudioDropTarget* target = slot.studio ? slot.studio->drop_target() : nullptr)
            target->hide_badge();
    }
}

}  // namespace cvn
