// Folivo's Fill & Sign: items armed and placed on the page, areas marked for
// erasing, items moved and deleted, form fields filled. Every edit is an
// EditCommand on the panel's history.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/pdf/display_mapping.h"
#include "cvn/pdf/edit_command.h"
#include "cvn/pdf/identity.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_accent.h"
#include "studios/pdf_edit/field_choices.h"
#include "studios/pdf_edit/field_item.h"
#include "studios/pdf_edit/overlay_item.h"
#include "studios/pdf_edit/page_count_text.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/placement_size.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImageReader>
#include <QLabel>
#include <QTimer>
#include <QUndoStack>

namespace cvn::studios {
namespace {

// Turns clicks, drags and form answers on the current page into undoable changes to the session.
// begin_placement and begin_erase record the armed kind and the page id in pending_placement_; a
// click or drag then goes through place_pending_overlay or erase_selected_area, which act only
// while that record matches the current page. Commands reach pages and overlays by id, because
// lists can move between an edit and its undo. Pushing a command on the history runs it at once,
// so the pushing methods don't apply the edit separately. Deleting overlays is the exception: it
// changes the page directly and empties the history.
constexpr char DATE_FORMAT[] = "dd/MM/yyyy";
// Marks an armed erase in pending_placement_, which it shares with the placements. guidance()
// compares against the same word written out, so the two must change together.
constexpr char ERASE[] = "erase";
constexpr char FORM_TITLE[] = "PDF form";
constexpr char FILL_TITLE[] = "Fill PDF field";
// Bits of a field's /Ff.
constexpr int READ_ONLY = 1;
// Single-bit masks, tested with &: flags of 4098 (4096 + 2) mean multi-line but not read-only.
// Fill_field consults the push-button bit only for /Btn and the two choice bits only for /Ch.
constexpr int MULTI_LINE = 4096;
constexpr int PUSH_BUTTON = 65536;
constexpr int EDITABLE_CHOICE = 262144;
constexpr int MULTI_SELECT = 2097152;

QString unsupported_text()
{
    return QStringLiteral(
        "This field type is not supported. Certificate signing and JavaScript calculations are not available.");
}

// In ASCII digits whatever the locale.
QString date_text(QDate date)
{
    // Zero-padded, day first: 7 March 2025 gives "07/03/2025".
    return QString::asprintf("%02d/%02d/%04d", date.day(), date.month(), date.year());
}

// The PNG's own pixel size, read from its header; none without a PNG.
QSize image_pixels(const QByteArray& png)
{
    if (png.isEmpty())
        return {};
    // The buffer stays closed here: setData needs it closed, and QImageReader opens it for reading
    // itself. Data that isn't a readable PNG gives an invalid size, as does an empty array above.
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "PNG");
    return reader.size();
}

}  // namespace

// Also returns "erase" while an erase is armed, so a value doesn't by itself mean that an overlay
// is waiting for a click.
std::optional<QString> PdfEditStudio::pending_placement_kind() const
{
    if (!pending_placement_)
        return std::nullopt;
    return pending_placement_->kind;
}

void PdfEditStudio::begin_placement(const QString& kind, const QByteArray& image)
{
    if (!page() || importing() || saving())
        return;
    if (kind == QLatin1String("date")) {
        // An earlier placement or erase ends before the box opens, so cancelling the date leaves
        // nothing armed. The other kinds open no box and simply replace the record in arm.
        if (pending_placement_)
            cancel_placement();
        // The id is kept, not the page pointer, because the page may be gone or moved when the box
        // closes.
        const QString asked_on = page()->id;
        const std::optional<QDate> chosen = prompts_->get_date(
            {QStringLiteral("Add Date"), QStringLiteral("Choose the date, then click its position on the PDF."),
             today(), QString::fromLatin1(DATE_FORMAT), QStringLiteral("FolivoDatePicker")});
        // The page may have changed behind the box (a preview, an import).
        if (!chosen || !chosen->isValid() || !page() || page()->id != asked_on)
            return;
        pending_date_ = date_text(*chosen);
    }
    arm({page()->id, kind, image});
    view->set_place_item(true);
    ui::set_studio_active(this, true);
    const QString named = kind == QLatin1String("image") ? QStringLiteral("signature") : kind;
    status->setText(QStringLiteral("Click the PDF to place ") + named + QStringLiteral(". Press Esc to cancel."));
    redraw();
}

// Shared by placements and erases. It switches erase mode off, so begin_erase has to switch it on
// after this call, and it leaves the view's place mode to the caller. The focus goes to the view
// so that key presses, such as the Esc the status offers, arrive there.
void PdfEditStudio::arm(const PendingPlacement& placement)
{
    view->set_erase_area(false);
    view->forget_erase_drag();
    pending_placement_ = placement;
    view->viewport()->setCursor(Qt::CrossCursor);
    view->setFocus();
}

// Undoes what arm and both begin methods set, whichever of them ran, and does no harm when nothing
// is armed. Status text and redraw are left to the caller.
void PdfEditStudio::disarm()
{
    view->set_erase_area(false);
    view->forget_erase_drag();
    pending_placement_.reset();
    view->set_place_item(false);
    ui::set_studio_active(this, false);
    view->viewport()->setCursor(Qt::ArrowCursor);
}

void PdfEditStudio::place_pending_overlay(QPointF point)
{
    pdf::Page* current = current_page();
    if (!pending_placement_ || pending_placement_->kind == QLatin1String(ERASE) || !current
        || current->id != pending_placement_->page_id)
        return;
    const QSizeF shown = pdf::size(*current);
    // Edges count as inside: on a page shown at 612 x 792, a click at (612, 792) places the item,
    // while one at (613, 10) is ignored and the placement stays armed.
    if (!QRectF(QPointF(0, 0), shown).contains(point))
        return;
    // A copy, because the text box below lets other events run and they may reset
    // pending_placement_.
    const PendingPlacement placing = *pending_placement_;
    const QString page_id = current->id;
    QString text;
    if (placing.kind == QLatin1String("date")) {
        text = pending_date_;
    } else if (placing.kind == QLatin1String("text") || placing.kind == QLatin1String("initials")) {
        const std::optional<QString> typed = prompts_->get_text(
            QString::fromLatin1(TITLE),
            placing.kind == QLatin1String("text") ? QStringLiteral("Text:") : QStringLiteral("Initials:"));
        // Trimming only serves the test: " A " is stored with its spaces, while a text of spaces
        // alone is refused.
        if (!typed || typed->trimmed().isEmpty())
            return;
        text = *typed;
        // Behind the box the placement may have ended or the page changed.
        current = current_page();
        if (!pending_placement_ || !current || current->id != page_id)
            return;
    }

    // Size and corner are worked out in display space and mapped to the page's own space only when
    // the overlay is built. For kinds without an image the pixel size passed here is invalid.
    const QSizeF item = placement_size(placing.kind, shown, image_pixels(placing.image));
    const QPointF corner = placement_corner(point, item, shown);
    pdf::Overlay overlay{placing.kind,
                         pdf::overlay_rect_from_display(*current, {corner.x(), corner.y(), item.width(), item.height()}),
                         text, placing.image, pdf::identity()};
    // The command holds a copy of the overlay with its id, so undo followed by redo brings back
    // the same id. Later move commands on the history depend on that to find it again.
    const QString overlay_id = overlay.id;
    // Scene items hold references into the page's overlays, which the
    // change may move: the scene goes first.
    history_->push(new pdf::EditCommand(
        QStringLiteral("Add ") + placing.kind,
        [this, page_id, overlay] {
            clear_scene();
            // The page is looked up on each run, so the command still works after pages were
            // reordered, and does nothing when the page is no longer there.
            for (pdf::Page& each : session_.pages) {
                if (each.id == page_id)
                    each.overlays.append(overlay);
            }
        },
        [this, page_id, overlay_id] {
            clear_scene();
            for (pdf::Page& each : session_.pages) {
                if (each.id == page_id)
                    each.overlays.removeIf([&](const pdf::Overlay& o) { return o.id == overlay_id; });
            }
        }));
    mark_edited();
    disarm();
    status->setText(page_count_text(int(session_.pages.size())));
    redraw();
    // The push cleared the scene, so the new item can be found and selected only after redraw.
    for (QGraphicsItem* shown_item : scene->items()) {
        if (auto* added = dynamic_cast<OverlayItem*>(shown_item); added && added->overlay_id() == overlay_id)
            added->setSelected(true);
    }
}

void PdfEditStudio::cancel_placement()
{
    disarm();
    status->setText(page_count_text(int(session_.pages.size())));
    redraw();
}

void PdfEditStudio::begin_erase()
{
    if (!page() || importing() || saving())
        return;
    // update_guidance disables the erase button in this state too; this check covers calls that
    // don't come from the button.
    if (session_.prototype_redacted) {
        prompts_->information(QStringLiteral("Erase area"),
                              QStringLiteral("Load the original PDF to start a new erase session."));
        return;
    }
    // Cancelling also ends the view's place mode, which arm doesn't touch; without it, placing and
    // erasing would both be on.
    if (pending_placement_)
        cancel_placement();
    arm({page()->id, QString::fromLatin1(ERASE), {}});
    view->set_erase_area(true);
    status->setText(QStringLiteral("Drag an area to erase. Save as New PDF keeps the original unchanged."));
    update_guidance();
}

void PdfEditStudio::erase_selected_area(QRectF area)
{
    const pdf::Page* current = page();
    if (!pending_placement_ || pending_placement_->kind != QLatin1String(ERASE) || !current
        || current->id != pending_placement_->page_id)
        return;
    // A drag up or left arrives with negative sizes. From (50, 40) to (-10, 10), normalizing gives
    // x -10 to 50 and y 10 to 40, and the cut leaves 50 x 30 at (0, 10). A drag wholly off the
    // page leaves an empty area, which the size test refuses.
    const QRectF kept = area.normalized().intersected(QRectF(QPointF(0, 0), pdf::size(*current)));
    if (kept.width() < MIN_ERASE_SIZE || kept.height() < MIN_ERASE_SIZE)
        return;
    // The mapping takes left, top, right and bottom here, whereas the one for overlays takes a
    // corner with width and height.
    const pdf::EraseRegion region{
        current->id, pdf::region_from_display(*current, {kept.left(), kept.top(), kept.right(), kept.bottom()})};
    history_->push(new pdf::EditCommand(
        QStringLiteral("Erase area"), [this, region] { session_.erase_regions.append(region); },
        [this, region] {
            // Regions have no id, so undo compares page and box from the end and removes one
            // match. If the same area was marked twice, each undo takes back one mark.
            for (qsizetype i = session_.erase_regions.size() - 1; i >= 0; --i) {
                const pdf::EraseRegion& each = session_.erase_regions.at(i);
                if (each.page == region.page && each.box == region.box) {
                    session_.erase_regions.removeAt(i);
                    return;
                }
            }
        }));
    mark_edited();
    // This writes the page count to the status, so the erase message has to follow it.
    cancel_placement();
    status->setText(QStringLiteral("Area marked for permanent erase. Save as New PDF creates image pages without "
                                   "searchable text or editable forms."));
}

// The pointer holds only until the pages or their overlay lists change; look the overlay up again
// rather than keeping it.
pdf::Overlay* PdfEditStudio::find_overlay(const QString& id)
{
    for (pdf::Page& each : session_.pages) {
        for (pdf::Overlay& overlay : each.overlays) {
            if (overlay.id == id)
                return &overlay;
        }
    }
    return nullptr;
}

void PdfEditStudio::overlay_moved(pdf::Overlay& overlay, const pdf::Rect& before, const pdf::Rect& after)
{
    // Called from the item's own release: the command only sets the rect, and
    // the redraw that replaces the item comes on the next turn.
    const QString id = overlay.id;
    // Captures the id, not the overlay reference, since undo may run long after the list has
    // moved. If the overlay has been removed, nothing is set.
    const auto set_rect = [this, id](const pdf::Rect& rect) {
        if (pdf::Overlay* moved = find_overlay(id))
            moved->rect = rect;
    };
    history_->push(new pdf::EditCommand(
        QStringLiteral("Move/resize overlay"), [set_rect, after] { set_rect(after); },
        [set_rect, before] { set_rect(before); }));
    mark_edited();
}

// Form highlights and other scene items are skipped; only overlay items count.
QStringList PdfEditStudio::selected_overlay_ids() const
{
    QStringList ids;
    for (QGraphicsItem* item : scene->selectedItems()) {
        if (auto* overlay = dynamic_cast<OverlayItem*>(item))
            ids.append(overlay->overlay_id());
    }
    return ids;
}

void PdfEditStudio::delete_overlay()
{
    pdf::Page* current = current_page();
    if (!current)
        return;
    const QStringList ids = selected_overlay_ids();
    if (ids.isEmpty()) {
        prompts_->information(QStringLiteral("Delete Selected"), QStringLiteral("Select an added item to remove."));
        return;
    }
    ui::ChoiceRequest question{
        QStringLiteral("Delete selected item"),
        QStringLiteral("Remove the selected added items from this editing copy?"),
        QStringLiteral("Save as New PDF to keep the result. The original file remains unchanged."),
        {{QStringLiteral("Delete"), ui::ChoiceButton::Role::Destructive}}};
    question.warning = true;
    question.cancel_default = true;
    // The answer is an index into the choices: 0 is Delete, and any other answer leaves the page
    // and the history as they are.
    if (prompts_->choose(question) != 0)
        return;
    // The deletion isn't a command, so older commands would not know of it: undoing and redoing
    // "Add text" would bring the deleted text back. Undo steps for unrelated edits are lost as
    // well.
    history_->clear();
    // The page's list again: behind the box an import may have moved it.
    current = current_page();
    if (!current)
        return;
    clear_scene();
    current->overlays.removeIf([&](const pdf::Overlay& overlay) { return ids.contains(overlay.id); });
    mark_edited();
    redraw();
}

void PdfEditStudio::add_field_items(const pdf::Page& page)
{
    for (const pdf::WidgetInfo& field : page.fields) {
        // A copy, and a turn of the event loop first: filling replaces the
        // scene, this item with it, and must not do so inside its own press.
        scene->addItem(new FieldItem(field, page, [this, field, page_id = page.id] {
            // With the panel as context, the call is dropped if the panel is destroyed first. The
            // page id is compared again because another page may be current by then.
            QTimer::singleShot(0, this, [this, field, page_id] {
                const pdf::Page* current = this->page();
                if (current && current->id == page_id)
                    fill_field(field);
            });
        }));
    }
}

// Each item refers to the overlay inside the page's list, so that list must not change while the
// items live; clear_scene comes first.
void PdfEditStudio::add_overlay_items(pdf::Page& page, const QStringList& selected)
{
    for (pdf::Overlay& overlay : page.overlays) {
        auto* item = new OverlayItem(overlay, page,
                                     [this](pdf::Overlay& moved, const pdf::Rect& before, const pdf::Rect& after) {
                                         overlay_moved(moved, before, after);
                                     });
        scene->addItem(item);
        // Items are new after each rebuild, so the selection is carried over by overlay id.
        item->setSelected(selected.contains(overlay.id));
    }
}

void PdfEditStudio::fill_field(const pdf::WidgetInfo& field)
{
    const pdf::Page* current = page();
    if (!current)
        return;
    if (field.flags & READ_ONLY) {
        prompts_->information(QString::fromLatin1(FORM_TITLE), QStringLiteral("This field is read-only."));
        return;
    }
    // Source and name form the key, so widgets of one name in one source share a value on
    // whichever page they stand, while equal names in different sources stay apart.
    const pdf::FieldKey key{current->source, field.name};
    // Tests for the entry, not for a non-empty value: a field holding "Anna" in the file and then
    // cleared must show empty next time, not "Anna".
    const QString value = session_.values.contains(key) ? session_.values.value(key) : field.value;
    const QString title = QString::fromLatin1(FILL_TITLE);
    std::optional<QString> answer;
    if (field.kind == QLatin1String("/Tx")) {
        // An empty answer counts here, unlike for a text overlay: clearing a filled field is an
        // edit that stores an empty value.
        answer = prompts_->get_text(title, field.name, value,
                                    field.flags & MULTI_LINE ? ui::TextMode::MultiLine : ui::TextMode::SingleLine);
    } else if (field.kind == QLatin1String("/Ch")) {
        if (field.flags & MULTI_SELECT) {
            prompts_->information(
                QString::fromLatin1(FORM_TITLE),
                QStringLiteral("Multiple-selection list fields are not supported yet. Existing values will be preserved."));
            return;
        }
        const bool editable = field.flags & EDITABLE_CHOICE;
        const FieldEntries entries = choice_entries(field, value);
        // A fixed list without options has nothing to choose from.
        if (entries.items.isEmpty() && !editable) {
            prompts_->information(QString::fromLatin1(FORM_TITLE), unsupported_text());
            return;
        }
        if (const std::optional<QString> chosen =
                prompts_->get_item({title, field.name, entries.items, entries.current, editable}))
            answer = choice_value(field, *chosen);
    } else if (field.kind == QLatin1String("/Btn") && !(field.flags & PUSH_BUTTON)) {
        const FieldEntries entries = button_entries(field, value);
        answer = prompts_->get_item({title, field.name, entries.items, entries.current, false});
    } else {
        prompts_->information(QString::fromLatin1(FORM_TITLE), unsupported_text());
        return;
    }
    // OK on the value the field holds is no edit.
    if (!answer || *answer == value)
        return;
    push_form_value(key, *answer);
}

void PdfEditStudio::push_form_value(const pdf::FieldKey& key, const QString& value)
{
    // No value means the session had no entry. Undo then removes the entry instead of storing an
    // empty one, so the field falls back to the value from its file.
    const std::optional<QString> earlier =
        session_.values.contains(key) ? std::optional<QString>(session_.values.value(key)) : std::nullopt;
    history_->push(new pdf::EditCommand(
        QStringLiteral("Fill form field"),
        [this, key, value] {
            session_.values.insert(key, value);
            // Asked for inside the command, after the value is stored, so undo and redo refresh
            // the page as well.
            request_preview();
        },
        [this, key, earlier] {
            if (earlier)
                session_.values.insert(key, *earlier);
            else
                session_.values.remove(key);
            request_preview();
        }));
    mark_edited();
}

}  // namespace cvn::studios
