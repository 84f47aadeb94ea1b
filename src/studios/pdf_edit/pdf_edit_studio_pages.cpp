// Folivo's sources and pages: what it imports, where the pages go, and the
// page list's reorder, rotate, delete and clear.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/edit_suffixes.h"
#include "cvn/errors.h"
#include "cvn/job.h"
#include "cvn/pdf/import_worker.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "studios/pdf_edit/page_numbers.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "window/studio_host/studio_host.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QUndoStack>

#include <algorithm>

namespace cvn::studios {
namespace {

constexpr QSize PAGE_ITEM_SIZE{90, 110};
// The message by which an import failure says that the file is signed; import_done() compares it
// whole and asks the user instead of warning.
const QString SIGNED_PDF = QStringLiteral("SIGNED_PDF");

QSet<QString> as_set(const QStringList& ids)
{
    return {ids.cbegin(), ids.cend()};
}

}  // namespace

// Matches the current item's stored id against the session, not its row, so the answer holds even
// while list and session differ, and is null for a page already deleted. The pointer leads into
// session_.pages: use it before that list changes.
const pdf::Page* PdfEditStudio::page() const
{
    const QListWidgetItem* item = page_list->currentItem();
    if (!item)
        return nullptr;
    const QString id = item->data(Qt::UserRole).toString();
    for (const pdf::Page& candidate : session_.pages) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

pdf::Page* PdfEditStudio::current_page()
{
    return const_cast<pdf::Page*>(std::as_const(*this).page());
}

// The ids come in row order, whatever order the user clicked the pages in.
QStringList PdfEditStudio::selected_ids() const
{
    QStringList ids;
    for (int row = 0; row < page_list->count(); ++row) {
        const QListWidgetItem* item = page_list->item(row);
        if (item->isSelected())
            ids.append(item->data(Qt::UserRole).toString());
    }
    return ids;
}

void PdfEditStudio::choose_sources(bool insert)
{
    if (!explorer_parent_) {
        prompts_->information(QStringLiteral("Add files"), QStringLiteral("Select supported files in the left pane first."));
        return;
    }
    // Stays empty for an add and for a blank answer, and then stands for all pages. Text that does
    // not parse ends the action before any file is asked for.
    std::optional<QList<int>> selected;
    if (insert) {
        const std::optional<QString> answer = prompts_->get_text(
            QStringLiteral("Insert pages"), QStringLiteral("Pages (e.g. 1,3-5), or leave blank for all:"));
        if (!answer)
            return;
        if (!answer->trimmed().isEmpty()) {
            try {
                selected = parse_pages(*answer);
            } catch (const ValueError& error) {
                prompts_->warning(QString::fromLatin1(TITLE), error.message());
                return;
            }
        }
    }
    // With row 2 current the pages go to position 3, right after it. With no current row,
    // currentRow() is -1 and they go to 0. An add has no position, which import_done() takes as
    // the end.
    const std::optional<int> position = insert ? std::optional<int>(std::max(0, page_list->currentRow() + 1))
                                               : std::nullopt;
    explorer_parent_->studio_left_sources(
        this, EDIT_SUFFIXES,
        [this, position, selected](const QStringList& paths) { add_paths(paths, position, selected); }, false,
        true);
}

void PdfEditStudio::add_paths(const QStringList& paths)
{
    add_paths(paths, std::nullopt, std::nullopt);
}

void PdfEditStudio::add_paths(const QStringList& paths, std::optional<int> position,
                              std::optional<QList<int>> selected, bool allow_signed)
{
    if (paths.isEmpty() || closing_)
        return;
    ImportRequest request{paths, position, std::move(selected), allow_signed};
    // One import runs at a time. A request that comes meanwhile waits in the queue until
    // import_finished() passes it back to this method.
    if (importing()) {
        imports_.enqueue(std::move(request));
        return;
    }
    // Noted before anything merges: filling an empty document is not an edit, adding to one that
    // has pages is.
    import_was_edit_ = !session_.pages.isEmpty();
    forget_save_outcome();
    progress->begin(true);
    mode_row->setEnabled(false);
    btn_save->setEnabled(false);
    status->setText(QStringLiteral("Assembling PDF pages…"));
    pdf::ImportWorker* worker = imports_.start(request, this);
    update_guidance();
    // The outcome and the thread's end are handled apart: import_ended() reads the session out of
    // the worker, and import_finished() releases it.
    connect_worker_signal(worker, &Job::ended, this,
                          [this, worker](const JobEnd& end) { import_ended(*worker, end); });
    connect(worker, &QThread::finished, this, &PdfEditStudio::import_finished);
    worker->start();
}

void PdfEditStudio::import_ended(pdf::ImportWorker& worker, const JobEnd& end)
{
    // A cancelled import is a shut-down's (the panel's or the window's):
    // nothing of it merges, and nothing waiting starts after it. So is one
    // that ended just as the cancel came: merging would start a render that
    // the window's leaving, waiting for this thread, no longer sees.
    const bool shut_down = end.cancelled() || worker.is_cancelled();
    if (shut_down)
        imports_.clear();
    if (closing_ || shut_down)
        return;
    if (end.failed()) {
        prompts_->warning(QStringLiteral("Unable to add PDF"), end.message());
        return;
    }
    import_done(worker.session(), worker.errors());
}

void PdfEditStudio::import_done(const pdf::PdfSession& imported, const QList<pdf::ImportFailure>& errors)
{
    const ImportRequest& request = imports_.current();
    clear_scene();
    session_.sources.insert(imported.sources);
    session_.paths.insert(imported.paths);
    // The flags are joined with "or", so an unsigned import does not take away the mark of a
    // signed one before it. save() asks its question on this flag.
    session_.signed_ = session_.signed_ || imported.signed_;
    session_.prototype_redacted = session_.prototype_redacted || imported.prototype_redacted;
    const int count = int(session_.pages.size());
    // Pages may have been deleted since the position was chosen, so it is clamped: position 5 with
    // 3 pages left becomes 3, the end.
    const int at = request.position ? std::clamp(*request.position, 0, count) : count;
    // The growing offset keeps the imported order: two pages placed at 2 land at 2 and 3.
    for (int offset = 0; offset < imported.pages.size(); ++offset)
        session_.pages.insert(at + offset, imported.pages.at(offset));
    if (import_was_edit_ && !imported.pages.isEmpty())
        mark_edited();
    refresh_pages();

    for (const pdf::ImportFailure& failure : errors) {
        if (failure.message != SIGNED_PDF) {
            prompts_->warning(QStringLiteral("Unable to add PDF"), failure.message);
            continue;
        }
        // A yes queues this one file again, with the same position and page choice but signed
        // files allowed. It starts when its turn comes in import_finished().
        if (prompts_->question(QStringLiteral("Signed PDF"),
                               QStringLiteral("Editing and saving may invalidate existing digital signatures. "
                                              "Continue with a new copy?"),
                               ui::Answer::No)
            == ui::Answer::Yes)
            imports_.enqueue({{failure.path}, request.position, request.selected, true});
    }
}

void PdfEditStudio::import_finished()
{
    // Released before the next request is handed on, since add_paths() would only queue that
    // request again if it still saw an import running.
    imports_.release();
    mode_row->setEnabled(true);
    // A save that is still running keeps the button and the progress bar; save_finished() restores
    // them.
    if (!saving()) {
        btn_save->setEnabled(true);
        progress->finish();
    }
    update_guidance();
    if (closing_)
        return;
    // Takes a single request; the end of its import brings the next one here.
    if (std::optional<ImportRequest> next = imports_.take_next())
        add_paths(next->paths, next->position, next->selected, next->allow_signed);
}

// Rebuilds the list from the session and makes `current` the current page, or else the page shown
// before. If that page is gone, no id matches and the first row is taken.
void PdfEditStudio::refresh_pages(const std::optional<QString>& current)
{
    const pdf::Page* shown = page();
    const QString keep = current ? *current : shown ? shown->id : QString();
    {
        // Clearing and refilling would report passing current rows. The list stays silent
        // meanwhile, and one request_preview() after the block covers the whole change.
        const QSignalBlocker quiet(page_list);
        page_list->clear();
        int current_row = 0;
        for (int row = 0; row < session_.pages.size(); ++row) {
            const pdf::Page& each = session_.pages.at(row);
            auto* item = new QListWidgetItem(QStringLiteral("Page %1").arg(row + 1));
            item->setData(Qt::UserRole, each.id);
            item->setSizeHint(PAGE_ITEM_SIZE);
            const QString file = QFileInfo(session_.paths.value(each.source)).fileName();
            // The label counts the page's place in this document, the tool tip its place in the
            // source file, where `index` starts at 0.
            item->setToolTip(ui::plain_tool_tip(file + QStringLiteral(" — page ") + QString::number(each.index + 1)));
            page_list->addItem(item);
            if (each.id == keep)
                current_row = row;
        }
        if (page_list->count() > 0)
            page_list->setCurrentRow(current_row);
    }
    request_preview();
}

void PdfEditStudio::move(int delta)
{
    const QSet<QString> moving = as_set(selected_ids());
    clear_scene();
    QList<pdf::Page>& pages = session_.pages;
    const int count = int(pages.size());
    // A page swaps only with an unselected neighbour inside the list, so a selected block at the
    // edge stays put and keeps its order.
    const auto step = [&](int index) {
        const int neighbour = index + delta;
        if (moving.contains(pages.at(index).id) && neighbour >= 0 && neighbour < count
            && !moving.contains(pages.at(neighbour).id))
            pages.swapItemsAt(index, neighbour);
    };
    // The walk starts at the end the pages move towards. With A B C D, B and C selected and delta
    // -1, B passes A, then C passes A: B C A D. From the other end, C would be blocked by the
    // selected B and left behind.
    if (delta < 0) {
        for (int index = 0; index < count; ++index)
            step(index);
    } else {
        for (int index = count - 1; index >= 0; --index)
            step(index);
    }
    refresh_pages();
    // refresh_pages() made new items, so the selection is put back by id; a further move then
    // takes the same pages.
    for (int row = 0; row < page_list->count(); ++row) {
        QListWidgetItem* item = page_list->item(row);
        item->setSelected(moving.contains(item->data(Qt::UserRole).toString()));
    }
    if (!moving.isEmpty())
        mark_edited();
}

// The rows stay as they are, so only the preview is asked for again. The rotation is part of the
// preview key, so an image of the former rotation is not taken for the new one.
void PdfEditStudio::rotate()
{
    const QSet<QString> ids = as_set(selected_ids());
    clear_scene();
    session_.rotate(ids);
    request_preview();
    if (!ids.isEmpty())
        mark_edited();
}

void PdfEditStudio::delete_pages()
{
    history_->clear();
    const QSet<QString> ids = as_set(selected_ids());
    clear_scene();
    session_.delete_pages(ids);
    // With the current page deleted, the first remaining row becomes current.
    refresh_pages();
    if (!ids.isEmpty())
        mark_edited();
}

void PdfEditStudio::clear_files()
{
    // Refused while a worker runs: an import would merge its pages into the emptied session when
    // it ends.
    if (importing() || saving())
        return;
    if (pending_placement_)
        cancel_placement();
    clear_scene();
    session_ = {};
    imports_.clear();
    previews_.cache().clear();
    history_->clear();
    document_edited_ = false;
    forget_save_outcome();
    import_was_edit_ = false;
    // Also ends in request_preview(), which raises the generation, so a render still running for a
    // cleared page is ignored when it arrives.
    refresh_pages();
    update_guidance();
}

void PdfEditStudio::forget_save_outcome()
{
    save_completed_flag_ = false;
    save_outcome_shown_ = false;
}

// An edit makes the last save's message out of date, so that is forgotten too and preview_ready()
// may show the page count again.
void PdfEditStudio::mark_edited()
{
    document_edited_ = true;
    forget_save_outcome();
    update_guidance();
}

}  // namespace cvn::studios
