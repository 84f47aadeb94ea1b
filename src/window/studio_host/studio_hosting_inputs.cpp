// Files into the Studios: the pane menu's hand-off, drops on a Studio, the
// left pane's sources and "Add Selected". Cloud files are fetched into their
// preview copies first, a few at a time; what arrives for a Studio that has
// been closed meanwhile is dropped without a word.
#include "window/studio_host/studio_hosting.h"

#include "cvn/errors.h"
#include "cvn/file_suffix.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "transfers/transfer_sources.h"
#include "window/studio_host/studio_kinds.h"
#include "window/studio_host/studio_suffixes.h"

#include <QFileInfo>
#include <QTableWidgetItem>

#include <algorithm>

namespace cvn {
namespace {

// The numbered places are filled by arg(): %1 takes the file name or the count, %2 the word from
// hand_off_word, so "convert" reads as "document" in these texts.
const QString HAND_OFF_DOWNLOADING = QStringLiteral("Downloading %1 for %2 tool…");
const QString HAND_OFF_OPENED = QStringLiteral("Opened %1 in %2 tool");
const QString HAND_OFF_FAILED_TITLE = QStringLiteral("Studio Download Error");
const QString HAND_OFF_FAILED_STATUS = QStringLiteral("Unable to prepare cloud file");
const QString SOURCE_FAILED_TITLE = QStringLiteral("Source download");
const QString NAMED_CLOUD_ZIP_TITLE = QStringLiteral("Cloud connection");
const QString NAMED_CLOUD_ZIP = QStringLiteral("Download these files first, then add the local copies to ZIP Studio.");
const QString LEFT_SELECTION_TITLE = QStringLiteral("Explorer selection");
const QString LEFT_SELECTION_SINGLE = QStringLiteral("Select a signature image in the left pane first.");
const QString LEFT_SELECTION_FILES = QStringLiteral("Select supported files in the left pane first.");
const QString ACTIVE_SELECTION_TITLE = QStringLiteral("Explorer Selection");
const QString ACTIVE_SELECTION_NONE = QStringLiteral("Select one or more supported files in the active explorer pane first.");
const QString ADDING_SELECTION = QStringLiteral("Adding %1 selected file(s) to %2 tool");

bool is_pdf(const QString& name)
{
    return file_suffix(name) == QLatin1String(".pdf");
}

// The files a hand-off to `kind` offers.
const QStringList& hand_off_suffixes(const QString& kind)
{
    // Whatever is neither "edit" nor "image" gets the document suffixes, so a new kind needs its
    // own branch here before its files are filtered correctly.
    if (kind == EDIT_KIND)
        return EDIT_SUFFIXES;
    if (kind == IMAGE_KIND)
        return STUDIO_IMAGE_SUFFIXES;
    return STUDIO_DOCUMENT_SUFFIXES;
}

}  // namespace

// A local file reaches hand_off_to_studio within this call, a cloud file only through
// studio_download_done once its fetch has ended. The host itself is the requester of that fetch,
// since no Studio has to be built yet: both ways end at a welcome card.
void StudioHosting::open_in_studio(PaneId pane, const QTableWidgetItem& cell, const QString& kind)
{
    if (cell.data(USER_ROLE).toBool())
        return;
    const QString name = cell.data(NAME_ROLE).toString();
    // Comes before the path is asked for, so a refused name starts neither a hand-off nor a
    // download.
    if (cell.data(NAME_NOT_TEXT_ROLE).toBool()) {
        hooks_.show_status(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(name), ui::StatusKind::warning);
        return;
    }
    // The kind is settled once, before anything uses it, so the status text, the download's
    // callback and the card agree: a ".pdf" picked for "convert" becomes "edit", while the same
    // file picked for "image" stays "image".
    const QString tool = kind == CONVERT_KIND && is_pdf(name) ? EDIT_KIND : kind;
    const QString path = hooks_.opened_path(pane, cell);
    const Location& location = hooks_.pane_state(pane).location;
    if (location.is_local()) {
        // require_local_path_under throws while the argument is still being evaluated, so a
        // rejected path ends in the status line and no card is shown.
        try {
            hand_off_to_studio(tool, require_local_path_under(location.root(), path));
        } catch (const UserError& error) {
            hooks_.show_status(error.message(), ui::StatusKind::failure);
        }
        return;
    }
    // `tool` is captured by value because the callback can run after this call has returned.
    downloads_->fetch({path, name, location}, this, [this, tool](bool ok, const QString& result) {
        studio_download_done(tool, ok, result);
    });
    hooks_.show_status(HAND_OFF_DOWNLOADING.arg(name, hand_off_word(tool)), ui::StatusKind::success);
}

// `result` has two meanings: the local path of the fetched copy when `ok`, otherwise the error
// text for the box.
void StudioHosting::studio_download_done(const QString& kind, bool ok, const QString& result)
{
    if (!ok) {
        hooks_.show_status(HAND_OFF_FAILED_STATUS, ui::StatusKind::failure);
        prompts_.warning(HAND_OFF_FAILED_TITLE, result);
        return;
    }
    hooks_.show_status(HAND_OFF_OPENED.arg(QFileInfo(result).fileName(), hand_off_word(kind)),
                       ui::StatusKind::success);
    hand_off_to_studio(kind, result);
}

void StudioHosting::hand_off_to_studio(const QString& kind, const QString& path)
{
    show_welcome(kind, {path});
}

void StudioHosting::add_dropped_studio_sources(StudioPanel* studio, const QList<DropSource>& sources)
{
    // The drop runs from the event loop, so the Studio may have been closed since. This has to
    // come before `studio` is used for anything else.
    if (!hosts_studio(studio))
        return;
    if (studio->kind() == ZIP_KIND) {
        // One source from a named connection refuses the whole drop: three local files dropped
        // together with one such file add nothing.
        const bool from_named_cloud = std::any_of(sources.cbegin(), sources.cend(), [](const DropSource& source) {
            return is_connection_location_id(source.location().id());
        });
        if (from_named_cloud)
            prompts_.information(NAMED_CLOUD_ZIP_TITLE, NAMED_CLOUD_ZIP);
        else
            studio->add_drop_sources(sources);
        return;
    }
    // Each entry fills just one half of StudioSource: a local file its path, a cloud file its
    // download. fetch_studio_sources tells them apart by `local_path` alone.
    QList<StudioSource> files;
    files.reserve(sources.size());
    for (const DropSource& source : sources) {
        if (source.location().is_local())
            files.append({source.local_path(), {}});
        else
            files.append({std::nullopt, {source.path(), source.name(), source.location()}});
    }
    // The callback may run long after this call. The QPointer turns null when the Studio is
    // destroyed, where a plain pointer would dangle.
    const QPointer<StudioPanel> receiver(studio);
    fetch_studio_sources(studio, files, SOURCE_FAILED_TITLE, {}, [receiver](const QStringList& paths) {
        if (receiver)
            receiver->add_paths(paths);
    });
}

void StudioHosting::studio_left_sources(QObject* owner, const QStringList& suffixes,
                                        std::function<void(const QStringList& paths)> callback, bool single,
                                        bool batch)
{
    const QList<PaneRow> rows = hooks_.selected_items(PaneId::Left);
    QList<StudioSource> files;
    // Rows that cannot be used are only left out here; the size comparison below then notices
    // them. Three selected rows with one folder among them give two files, 2 differs from 3, and
    // the box opens instead of a partial hand-over.
    for (const PaneRow& row : rows) {
        const bool offered = !row.is_dir && !row.name_not_text && suffixes.contains(file_suffix(row.name));
        if (const std::optional<StudioSource> source = offered ? studio_source(PaneId::Left, row) : std::nullopt)
            files.append(*source);
    }
    // Every selected item must be usable, not just some of them.
    if (files.isEmpty() || files.size() != rows.size() || (single && files.size() != 1)) {
        prompts_.information(LEFT_SELECTION_TITLE, single ? LEFT_SELECTION_SINGLE : LEFT_SELECTION_FILES);
        return;
    }
    // With `batch` the callback runs once with all the paths, in selection order. Otherwise it
    // runs once per file as each arrives, so a local file can overtake a cloud file selected
    // before it. A failed download is missing from the batch, which can therefore be shorter than
    // the selection or even empty.
    if (batch)
        fetch_studio_sources(owner, files, SOURCE_FAILED_TITLE, {}, std::move(callback));
    else
        fetch_studio_sources(owner, files, SOURCE_FAILED_TITLE,
                             [callback = std::move(callback)](const QString& path) { callback({path}); }, {});
}

// Works in two rounds for "convert": PDFs go to Folivo through a nested call, the rest go to
// `studio`. The nested call passes EDIT_KIND, which skips the PDF branch, so it cannot nest again.
void StudioHosting::add_explorer_selection_to_studio(StudioPanel* studio, const QString& kind,
                                                     const std::optional<QList<PaneRow>>& selected)
{
    if (!studio)
        return;
    const PaneId pane = hooks_.active_pane();
    // Rows given in `selected` are still resolved against the active pane's state below, so they
    // must come from that pane.
    QList<PaneRow> items = selected.value_or(hooks_.selected_items(pane));
    items.removeIf([](const PaneRow& row) { return row.is_dir || row.name_not_text; });
    bool routed = false;
    if (kind == CONVERT_KIND) {
        QList<PaneRow> pdfs;
        std::copy_if(items.cbegin(), items.cend(), std::back_inserter(pdfs),
                     [](const PaneRow& row) { return is_pdf(row.name); });
        if (!pdfs.isEmpty()) {
            // Folivo edits PDFs: shown at once, without its welcome card.
            open_studio(EDIT_KIND);
            // Without a built Folivo the PDFs stay in `items` and face the suffix check like the
            // other files.
            if (StudioPanel* folivo = studio_of(EDIT_KIND)) {
                add_explorer_selection_to_studio(folivo, EDIT_KIND, pdfs);
                items.removeIf([](const PaneRow& row) { return is_pdf(row.name); });
                // Keeps the "select files first" box away when PDFs were all there was: two PDFs
                // for "convert" leave `files` empty, yet both have been handed on.
                routed = true;
            }
        }
    }
    const QStringList& suffixes = hand_off_suffixes(kind);
    QList<StudioSource> files;
    for (const PaneRow& row : std::as_const(items)) {
        if (!suffixes.contains(file_suffix(row.name)))
            continue;
        // A row whose path cannot be resolved is skipped and the others still go, unlike in
        // studio_left_sources, where one such row refuses the selection.
        if (const std::optional<StudioSource> source = studio_source(pane, row))
            files.append(*source);
    }
    if (files.isEmpty()) {
        if (!routed)
            prompts_.information(ACTIVE_SELECTION_TITLE, ACTIVE_SELECTION_NONE);
        return;
    }
    const QPointer<StudioPanel> receiver(studio);
    fetch_studio_sources(studio, files, HAND_OFF_FAILED_TITLE,
                         [receiver](const QString& path) {
                             if (receiver)
                                 receiver->add_paths({path});
                         },
                         {});
    // Counts the files of this round only, without PDFs handed to Folivo. Local ones have been
    // delivered by now; cloud ones may still be downloading.
    hooks_.show_status(ADDING_SELECTION.arg(files.size()).arg(hand_off_word(kind)), ui::StatusKind::success);
}

// Callers see one outcome for every unusable row: an exception from resolving the path and a local
// path outside the root both end as nullopt, with no message from here.
std::optional<StudioHosting::StudioSource> StudioHosting::studio_source(PaneId pane, const PaneRow& row) const
{
    const PaneState& state = hooks_.pane_state(pane);
    try {
        TransferItem item;
        item.name = row.name;
        item.path = row.path;
        // The last argument says whether the row is a search result, whose path is not simply the
        // pane's folder plus the name.
        const QString path = result_item_path(state.path, item, !state.search_query.isEmpty());
        if (!state.location.is_local())
            return StudioSource{std::nullopt, {path, row.name, state.location}};
        if (const std::optional<QString> full = local_path_under(state.location.root(), path))
            return StudioSource{*full, {}};
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Local sources are delivered within this call, cloud ones from their download callbacks. An empty
// `sources` calls neither `each` nor `all`, because `all` is only reached through settled().
void StudioHosting::fetch_studio_sources(QObject* requester, const QList<StudioSource>& sources,
                                         const QString& failure_title, std::function<void(const QString& path)> each,
                                         std::function<void(const QStringList& paths)> all)
{
    // The slots and the count belong to this one call.
    struct Batch {
        QList<std::optional<QString>> slots;
        // Counts sources not yet settled; each source lowers it exactly once, whether it succeeded
        // or failed.
        qsizetype remaining = 0;
        std::function<void(const QString&)> each;
        std::function<void(const QStringList&)> all;

        void arrived(qsizetype index, const QString& path)
        {
            slots[index] = path;
            // Either callback may be left empty by the caller, and calling an empty std::function
            // throws.
            if (each)
                each(path);
        }
        void settled()
        {
            // Example with three sources where the second fails: `remaining` goes 3, 2, 1, 0, the
            // slots hold a, nothing, c, and `all` gets {a, c}. If every download fails, `all`
            // still runs, with an empty list.
            if (--remaining > 0 || !all)
                return;
            QStringList paths;
            for (const std::optional<QString>& path : std::as_const(slots)) {
                if (path)
                    paths.append(*path);
            }
            all(paths);
        }
    };
    // Shared by the download callbacks, so it lives until the last of them is gone. `remaining`
    // starts at the full number before the loop: with a local file followed by a cloud file, the
    // local one lowers it from 2 to 1 and cannot set off `all` early.
    auto batch = std::make_shared<Batch>(
        Batch{QList<std::optional<QString>>(sources.size()), sources.size(), std::move(each), std::move(all)});
    for (qsizetype index = 0; index < sources.size(); ++index) {
        const StudioSource& source = sources[index];
        if (source.local_path) {
            // arrived() must precede settled(): the last settled() collects the slots, and a path
            // stored afterwards would be lost.
            batch->arrived(index, *source.local_path);
            batch->settled();
            continue;
        }
        downloads_->fetch(source.download, requester,
                          [this, batch, index, failure_title](bool ok, const QString& result) {
                              // A failure leaves its slot empty and shows its own box; the other
                              // downloads go on.
                              if (ok)
                                  batch->arrived(index, result);
                              else
                                  prompts_.warning(failure_title, result);
                              batch->settled();
                          });
    }
}

}  // namespace cvn
