// Drags from the panes and drops onto them: the payload, the acceptance rules
// and the transfer a drop becomes. A drop made during a pane drag waits until
// the drag has ended, so that no question opens inside the drag.
#include "window/wayfold.h"

#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_feedback.h"
#include "window/drop/pane_drag_payload.h"

#include <QDrag>
#include <QMimeData>
#include <QTableWidgetItem>
#include <QTimer>

namespace cvn {
namespace {

bool is_usable_folder_name(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

const ui::DraggableTableWidget* Wayfold::local_list() const
{
    return table(PaneId::Left);
}

const ui::DraggableTableWidget* Wayfold::cloud_list() const
{
    return table(PaneId::Right);
}

void Wayfold::start_custom_drag(ui::DraggableTableWidget& table)
{
    const ExplorerPane& dragged = pane_of(&table);
    const QList<PaneRow> rows = selected_items(dragged.id());
    if (rows.isEmpty())
        return;
    for (const PaneRow& row : rows) {
        if (row.name_not_text) {
            show_status(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(row.name), ui::StatusKind::warning);
            return;
        }
    }
    const PaneDragPayload payload{pane_name(dragged.id()), rows, dragged.state().location, dragged.state().path,
                                  dragged.shows_search_results()};
    auto* drag = new QDrag(&table);
    drag->setMimeData(payload.to_mime().release());
    pane_drag_in_progress_ = true;
    pending_pane_drop_ = {};
    pane_drag_mime_ = drag->mimeData();
    pane_drag_reading_.reset();
    struct DragEnd {
        Wayfold& window;
        QDrag& drag;
        ~DragEnd() { window.end_pane_drag(drag); }
    } const end{*this, *drag};
    run_drag_(*drag);
}

// However the drag ended. Its own result is not used: only the transfer moves.
void Wayfold::end_pane_drag(QDrag& drag)
{
    pane_drag_in_progress_ = false;
    pane_drag_mime_ = nullptr;
    pane_drag_reading_.reset();
    drag.deleteLater();
    for (const PaneId pane : BOTH_PANES) {
        if (ui::PaneFeedback* feedback = table(pane)->pane_feedback())
            feedback->end_drag();
    }
    studio_hosting_->hide_drop_badges();
    std::function<void()> action = std::exchange(pending_pane_drop_, {});
    if (!action)
        return;
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        // A window that has closed meanwhile starts nothing.
        if (!shutdown_.complete())
            action();
    });
}

FolderSnapshot Wayfold::pane_drop_destination(PaneId pane, std::optional<QPoint> position) const
{
    const ExplorerPane& target = this->pane(pane);
    const FolderSnapshot folder = target.snapshot();
    if (!position)
        return folder;
    const int row = target.table()->rowAt(position->y());
    const QTableWidgetItem* first = row < 0 ? nullptr : target.table()->item(row, NAME_COLUMN);
    if (!first || !first->data(USER_ROLE).toBool())
        return folder;
    const QString name = first->data(NAME_ROLE).toString();
    if (!is_usable_folder_name(name))
        return folder;
    const QString path = target.shows_search_results()
                             ? first->data(PATH_ROLE).toString().replace(QLatin1Char('\\'), QLatin1Char('/'))
                             : folder.path() + QLatin1Char('/') + name;
    if (!safe_path_steps(path))
        return folder;
    return FolderSnapshot(folder.location(), join_provider_path({path}));
}

PaneDragSources Wayfold::pane_drag_sources(const QMimeData& mime, const QObject* drag_source) const
{
    const std::optional<PayloadHeader> header = read_payload_header(mime);
    if (!header)
        return {QStringLiteral("external"), drop_sources(mime, *this), false};
    if (!header->payload)
        return {{}, {}, true};
    if (!header->pane)
        return {};
    const bool trusted = pane_drag_in_progress_ && drag_source == table(*pane_from_name(*header->pane));
    return {*header->pane, trusted ? payload_drop_sources(*header->payload, locations_) : QList<DropSource>(), false};
}

std::shared_ptr<const Wayfold::DropReading> Wayfold::read_drop(const QMimeData& mime, const QObject* drag_source,
                                                                bool fresh)
{
    const bool cacheable = !fresh && pane_drag_in_progress_ && &mime == pane_drag_mime_;
    if (cacheable && pane_drag_reading_)
        return pane_drag_reading_;
    PaneDragSources from = pane_drag_sources(mime, drag_source);
    auto reading = std::make_shared<const DropReading>(
        DropReading{from.pane, from.unreadable, PaneDropCheck(std::move(from.sources))});
    if (cacheable)
        pane_drag_reading_ = reading;
    return reading;
}

std::optional<QString> Wayfold::drop_refusal(PaneId pane, const DropReading& reading,
                                             std::optional<QPoint> position) const
{
    if (reading.unreadable)
        return QString::fromUtf8(DROP_UNREADABLE);
    const FolderSnapshot destination = pane_drop_destination(pane, position);
    const bool onto_own_folder = reading.pane == pane_name(pane) && destination == snapshot(pane);
    return reading.check.refusal(destination, onto_own_folder);
}

bool Wayfold::can_accept_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                   std::optional<QPoint> position)
{
    if (const std::optional<QString> refusal = drop_refusal(pane, *read_drop(mime, drag_source, false), position))
        return reject_pane_drop(*refusal);
    return true;
}

bool Wayfold::reject_pane_drop(const QString& message)
{
    show_status(message, ui::StatusKind::warning);
    return false;
}

void Wayfold::handle_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                               std::optional<QPoint> position, Qt::KeyboardModifiers modifiers)
{
    // Read again: the sources may have gone since the drag passed over.
    const std::shared_ptr<const DropReading> reading = read_drop(mime, drag_source, true);
    if (const std::optional<QString> refusal = drop_refusal(pane, *reading, position)) {
        reject_pane_drop(*refusal);
        return;
    }
    const QList<DropSource>& sources = reading->check.sources();
    QList<TransferItem> items;
    items.reserve(sources.size());
    for (const DropSource& source : sources) {
        TransferItem item;
        item.name = source.name();
        item.is_dir = source.is_dir();
        item.source_path = source.path();
        items.append(item);
    }
    const bool pane_payload = mime.hasFormat(QLatin1String(ui::PANE_ITEMS_MIME));
    const TransferOperation operation = pane_payload && modifiers.testFlag(Qt::ControlModifier)
                                            ? TransferOperation::cut
                                            : TransferOperation::copy;
    const FolderSnapshot source_folder(sources.first().location(), QString());
    const FolderSnapshot destination = pane_drop_destination(pane, position);
    const std::optional<PaneId> source_pane = pane_from_name(reading->pane);
    auto action = [this, source_pane, pane, items, operation, source_folder, destination] {
        start_transfer(source_pane, pane, items, operation, source_folder, destination);
    };
    if (pane_drag_in_progress_)
        pending_pane_drop_ = std::move(action);
    else
        action();
}

QString Wayfold::pane_drop_hint(PaneId pane, const QMimeData& mime, const QObject* drag_source, QPoint position)
{
    if (read_drop(mime, drag_source, false)->pane != pane_name(pane))
        return QStringLiteral("DROP");
    const QString folder = pane_drop_destination(pane, position).path().section(QLatin1Char('/'), -1);
    return QStringLiteral("DROP in the %1 folder").arg(folder);
}

bool Wayfold::can_accept_pane_drop(const QString& pane, const QMimeData& mime, const QObject* drag_source,
                                   std::optional<QPoint> position)
{
    const std::optional<PaneId> target = pane_from_name(pane);
    return target && can_accept_pane_drop(*target, mime, drag_source, position);
}

void Wayfold::handle_pane_drop(const QString& pane, const QMimeData& mime, const QObject* drag_source,
                               std::optional<QPoint> position, Qt::KeyboardModifiers modifiers)
{
    if (const std::optional<PaneId> target = pane_from_name(pane))
        handle_pane_drop(*target, mime, drag_source, position, modifiers);
}

QString Wayfold::pane_drop_hint(const QString& pane, const QMimeData& mime, const QObject* drag_source,
                                QPoint position)
{
    const std::optional<PaneId> target = pane_from_name(pane);
    return target ? pane_drop_hint(*target, mime, drag_source, position) : QStringLiteral("DROP");
}

bool Wayfold::is_own_pane_drag(const QString& pane, const QMimeData& mime, const QObject* drag_source)
{
    const std::shared_ptr<const DropReading> reading = read_drop(mime, drag_source, false);
    return reading->pane == pane && !reading->check.sources().isEmpty();
}

}  // namespace cvn
