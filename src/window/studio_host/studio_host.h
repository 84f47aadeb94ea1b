// Everything a Studio may ask of the window that hosts it: where its output
// goes, the panes' files, the status line, the preferences, the boxes and the
// theme. Studios know the window only through this; the main window implements
// it. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/pane_state.h"
#include "cvn/platform/free_space.h"
#include "cvn/ui/studio_output_host.h"
#include "cvn/ui/theme.h"
#include "storage/provider_factory.h"
#include "window/panes/pane_rows.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace cvn {

class Location;
class Preferences;
class StorageProvider;
class StudioPanel;

namespace ui {
class Prompts;
}

class StudioHost : public ui::StudioOutputHost {
public:
    // Relists each pane that shows the output folder `relative` of `location`,
    // now and once more a moment later: a cloud store may list a new object late.
    virtual void refresh_studio_output_location(const Location& location, const QString& relative) = 0;
    // Folivo's welcome card with `paths`, which it takes once started.
    virtual void open_pdf_edit_tool(const QStringList& paths = {}) = 0;
    // The Studio shown in the right pane, or null.
    virtual StudioPanel* active_studio_window() const = 0;
    // The left pane's selected files with one of `suffixes` as local paths, for
    // `owner`: each to `callback` as it arrives (a list of one), or with
    // `batch` all in one list in selection order once every download has
    // ended. `single`: exactly one file. A refused selection is said in a box.
    // Nothing arrives once `owner` has gone.
    virtual void studio_left_sources(QObject* owner, const QStringList& suffixes,
                                     std::function<void(const QStringList& paths)> callback, bool single = false,
                                     bool batch = false) = 0;
    // "Add Selected": the active pane's selected files (or `selected`) that a
    // Studio of `kind` ("convert", "image", "edit") takes go to `studio`, each
    // in an add_paths call of its own; for "convert" the PDFs go to Folivo,
    // which is then shown.
    virtual void add_explorer_selection_to_studio(StudioPanel* studio, const QString& kind,
                                                  const std::optional<QList<PaneRow>>& selected = std::nullopt) = 0;
    // The window's provider of `location`; throws ConnectionError for a named
    // connection that is disconnected or whose secrets cannot be read.
    virtual std::shared_ptr<StorageProvider> provider_for_location(const Location& location) = 0;
    // One record per selected row of the pane, in row order.
    virtual QList<PaneRow> selected_items(PaneId pane) const = 0;
    // The location, folder and search the pane shows now.
    virtual const PaneState& pane_state(PaneId pane) const = 0;
    // Builds a new provider of a location for a job's own thread, which owns
    // and closes it; the window's own choice, as its pane jobs get it. Any
    // thread, while the window lives.
    virtual ProviderFactory::Builder job_providers() const = 0;
    // The free space that jobs ask for on their threads: the answer the
    // window's own jobs get.
    virtual platform::FreeSpace job_free_space() const = 0;
    // The status line.
    virtual void show_status(const QString& text, ui::StatusKind kind = ui::StatusKind::success) = 0;
    // The status line until the user next acts, whatever the listings then
    // say: the end of a job that ran out of sight, which the relistings it
    // causes must not replace.
    virtual void show_held_status(const QString& text, ui::StatusKind kind) = 0;
    // The program's preferences; a Studio that changes them saves them.
    virtual Preferences& preferences() = 0;
    // Every box a Studio opens.
    virtual ui::Prompts& prompts() const = 0;
    virtual bool is_dark_mode() const = 0;
};

}  // namespace cvn
