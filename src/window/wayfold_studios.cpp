// The Studio host: welcome cards, the one Studio of each kind on the right
// pane's stack, switching between Studios and back to the file pane, and the
// end of a Studio after its own accepted close.
#include "window/wayfold.h"

#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/studio_tool_button.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QStackedWidget>
#include <QThread>

#include <algorithm>

namespace cvn {
namespace {

const QString ZIP_IN_BACKGROUND =
    QStringLiteral("ZIP operation is continuing in the background — click ZIP to view progress");

const QString CONVERT = QStringLiteral("convert");
const QString IMAGE = QStringLiteral("image");
const QString EDIT = QStringLiteral("edit");
const QString ZIP = QStringLiteral("zip");
const QString CALC = QStringLiteral("calc");

// Shiftly and Pixory are built with their first files; Folivo gets them once shown.
bool takes_files_when_built(const QString& kind)
{
    return kind == CONVERT || kind == IMAGE;
}

bool takes_files(const QString& kind)
{
    return takes_files_when_built(kind) || kind == EDIT;
}

// The slot of `kind` in `slots`, const or not; null for an unknown kind.
template <typename Slots>
auto* slot_of(Slots& slots, const QString& kind)
{
    const auto found = std::find_if(slots.begin(), slots.end(), [&kind](const auto& slot) { return slot.kind == kind; });
    return found == slots.end() ? nullptr : &*found;
}

}  // namespace

void Wayfold::install_studio_launchers(QMap<QString, StudioFactory> factories)
{
    studio_slots_ = {{{CONVERT, QStringLiteral("Shiftly"), btn_document_tool, {}, {}},
                      {IMAGE, QStringLiteral("Pixory"), btn_image_tool, {}, {}},
                      {EDIT, QStringLiteral("Folivo"), btn_edit_tool, {}, {}},
                      {ZIP, QStringLiteral("Bundra"), btn_archive_tool, {}, {}},
                      {CALC, QStringLiteral("Tallyo"), btn_calc_tool, {}, {}}}};
    for (StudioSlot& slot : studio_slots_) {
        slot.build = factories.value(slot.kind);
        // A kind whose Studio is not in this build keeps its launcher disabled.
        if (!slot.build)
            continue;
        slot.launcher->setEnabled(true);
        const QString kind = slot.kind;
        connect(slot.launcher, &QPushButton::clicked, this, [this, kind] { open_studio_welcome(kind, {}); });
    }
}

Wayfold::StudioSlot& Wayfold::studio_slot(const QString& kind)
{
    if (StudioSlot* slot = slot_of(studio_slots_, kind))
        return *slot;
    throw std::out_of_range("no Studio kind " + kind.toStdString());
}

StudioPanel* Wayfold::studio_of(const QString& kind) const
{
    const StudioSlot* slot = slot_of(studio_slots_, kind);
    return slot ? slot->studio.data() : nullptr;
}

void Wayfold::open_document_tool(const QStringList& paths)
{
    open_studio_welcome(CONVERT, paths);
}

void Wayfold::open_image_tool(const QStringList& paths)
{
    open_studio_welcome(IMAGE, paths);
}

void Wayfold::open_pdf_edit_tool(const QStringList& paths)
{
    open_studio_welcome(EDIT, paths);
}

void Wayfold::open_calc_tool()
{
    open_studio_welcome(CALC, {});
}

void Wayfold::open_zip_tool()
{
    open_studio_welcome(ZIP, {});
}

void Wayfold::_open_document_tool(const QStringList& paths)
{
    open_studio(CONVERT, paths);
}

void Wayfold::_open_image_tool(const QStringList& paths)
{
    open_studio(IMAGE, paths);
}

void Wayfold::_open_pdf_edit_tool(const QStringList& paths)
{
    open_studio(EDIT, paths);
}

void Wayfold::_open_calc_tool()
{
    open_studio(CALC, {});
}

void Wayfold::_open_zip_tool()
{
    open_studio(ZIP, {});
}

void Wayfold::open_studio_welcome(const QString& kind, const QStringList& paths)
{
    const StudioSlot& slot = studio_slot(kind);
    // A tool not in this build has nothing to start.
    if (!slot.build)
        return;
    show_studio_welcome(slot.tool, studio_welcome_description(kind), [this, kind, paths] { open_studio(kind, paths); });
}

void Wayfold::show_studio_welcome(const QString& tool_name, const QString& description, std::function<void()> start)
{
    if (studio_welcome_page_) {
        right_pane_stack->removeWidget(studio_welcome_page_);
        studio_welcome_page_->deleteLater();
    }
    auto* page = new StudioWelcomePage(tool_name, description, dark_mode, artwork(), right_pane_stack);
    connect(page->start_button(), &QPushButton::clicked, this,
            [this, page, start = std::move(start)] { _start_studio_from_welcome(page, start); });
    connect(page->close_button(), &QPushButton::clicked, this, [this, page] { _close_studio_welcome(page); });
    right_pane_stack->addWidget(page);
    right_pane_stack->setCurrentWidget(page);
    studio_welcome_page_ = page;
    _set_studio_button(tool_name);
}

void Wayfold::_start_studio_from_welcome(StudioWelcomePage* page, const std::function<void()>& start)
{
    start();
    if (right_pane_stack->indexOf(page) >= 0)
        right_pane_stack->removeWidget(page);
    page->deleteLater();
    if (studio_welcome_page_ == page)
        studio_welcome_page_ = nullptr;
}

void Wayfold::_close_studio_welcome(StudioWelcomePage* page)
{
    if (page != studio_welcome_page_)
        return;
    show_right_explorer();
    studio_welcome_page_ = nullptr;
    right_pane_stack->removeWidget(page);
    page->deleteLater();
}

void Wayfold::_set_studio_button(const std::optional<QString>& tool_name)
{
    for (const StudioSlot& slot : studio_slots_)
        slot.launcher->setChecked(tool_name && *tool_name == slot.tool);
}

void Wayfold::open_studio(const QString& kind, const QStringList& paths)
{
    StudioSlot& slot = studio_slot(kind);
    if (!slot.build)
        return;
    StudioPanel* studio = slot.studio;
    const bool built_now = !studio;
    // A Studio that is already current stays so: hiding it would report its
    // running job as sent to the background.
    if (studio != active_studio_window_)
        close_active_studio();
    if (built_now) {
        studio = build_studio(slot, paths);
        if (!studio)
            return;
    }
    active_studio_window_ = studio;
    right_pane_stack->setCurrentWidget(studio);
    studio->show();
    _set_studio_button(slot.tool);
    if (takes_files(kind) && !(built_now && takes_files_when_built(kind)))
        studio->add_paths(paths);
}

StudioPanel* Wayfold::build_studio(StudioSlot& slot, const QStringList& paths)
{
    std::unique_ptr<StudioPanel> built = slot.build(this, takes_files_when_built(slot.kind) ? paths : QStringList());
    if (!built)
        return nullptr;
    StudioPanel* studio = built.release();
    slot.studio = studio;
    connect(studio, &StudioPanel::embeddedClosed, this, [this, studio] { restore_right_explorer(studio); });
    connect(studio, &StudioPanel::backgroundRequested, this, [this, studio] { background_zip_studio(studio); });
    install_studio_drop(studio, *this);
    right_pane_stack->addWidget(studio);
    return studio;
}

bool Wayfold::close_active_studio()
{
    if (!active_studio_window_)
        return true;
    StudioPanel* hidden = active_studio_window_;
    show_right_explorer();
    active_studio_window_ = nullptr;
    if (hidden == zip_tool_window() && zip_job_running())
        show_status(ZIP_IN_BACKGROUND);
    return true;
}

void Wayfold::background_zip_studio(StudioPanel* studio)
{
    if (!studio || studio != active_studio_window_)
        return;
    show_right_explorer();
    active_studio_window_ = nullptr;
    show_status(ZIP_IN_BACKGROUND);
}

void Wayfold::restore_right_explorer(StudioPanel* studio)
{
    if (!studio || studio != active_studio_window_)
        return;
    show_right_explorer();
    right_pane_stack->removeWidget(studio);
    active_studio_window_ = nullptr;
    for (StudioSlot& slot : studio_slots_) {
        if (slot.studio == studio)
            slot.studio = nullptr;
    }
    // What it asked for and has not received stays undelivered.
    studio_downloads_->forget(studio);
    delete_studio_when_idle(studio);
}

void Wayfold::delete_studio_when_idle(StudioPanel* studio)
{
    if (!studio->has_running_thread()) {
        finish_closed_studio(studio);
        return;
    }
    // Destroying a running thread aborts the program: the Studio goes once
    // the last of its threads has ended, and leaving waits for them meanwhile.
    closing_studios_.append(studio);
    const QPointer<StudioPanel> guarded(studio);
    for (const BackgroundJob& job : studio->background_jobs()) {
        connect(job.thread, &QThread::finished, this, [this, guarded] {
            if (guarded && !guarded->has_running_thread()) {
                closing_studios_.removeAll(guarded);
                finish_closed_studio(guarded);
            }
        });
    }
}

void Wayfold::finish_closed_studio(StudioPanel* studio)
{
    // A thread that has said it finished may still be leaving its run.
    for (const BackgroundJob& job : studio->background_jobs())
        job.thread->wait();
    studio->disconnect(this);
    studio->deleteLater();
}

void Wayfold::show_right_explorer()
{
    right_pane_stack->setCurrentWidget(right_explorer_page);
    _set_studio_button(std::nullopt);
}

}  // namespace cvn
