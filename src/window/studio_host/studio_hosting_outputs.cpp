// Where a Studio's output goes: the left pane's folder, checked, and the
// panes relisted once the Studio has written there.
#include "window/studio_host/studio_hosting.h"

#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "storage/connections/read_only_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace cvn {
namespace {

const QString OUTPUT_FOLDER_TITLE = QStringLiteral("Output Folder");
const QString CLOUD_DISPLAY_PREFIX = QStringLiteral("Cloud:/");

// Serves named connections and other clouds alike. There is no local path, and the display text
// joins prefix and path: `a/b` shows as `Cloud:/a/b`.
ui::StudioOutputLocation cloud_output(const PaneState& state)
{
    const QString relative = trimmed_provider_path(state.path);
    return {.provider = QString::fromLatin1(CLOUD_BACKEND),
            .location = state.location,
            .relative = relative,
            .local_path = std::nullopt,
            .display = CLOUD_DISPLAY_PREFIX + relative};
}

// The absolute folder; nothing for a path that leaves the root.
std::optional<QString> local_folder(const Location& location, const QString& relative)
{
    const std::optional<QString> full = local_path_under(location.root(), relative);
    // Cleaning makes different spellings of one folder equal, such as `/data/x/../y` and
    // `/data/y`.
    return full ? std::optional(QDir::cleanPath(*full)) : std::nullopt;
}

// Local folders are the same folder when their cleaned paths are equal:
// Linux file names are case-sensitive.
bool shows_output_folder(const PaneState& pane, const Location& location, const QString& relative)
{
    // Only the pane's path is trimmed in the cloud comparison below, so `relative` must arrive
    // already trimmed.
    if (pane.location.is_local() && location.is_local()) {
        const std::optional<QString> shown = local_folder(pane.location, pane.path);
        // Without the test of `shown`, two paths that both leave their roots would compare equal
        // as empty optionals and count as a match.
        return shown && shown == local_folder(location, relative);
    }
    return pane.location == location && trimmed_provider_path(pane.path) == relative;
}

}  // namespace

std::optional<ui::StudioOutputLocation> StudioHosting::document_output_location_from_left_pane()
{
    return studio_output_location_from_left_pane(true);
}

std::optional<ui::StudioOutputLocation> StudioHosting::studio_output_location_from_left_pane(bool allow_named_cloud)
{
    const PaneState& left = hooks_.pane_state(PaneId::Left);
    // Shows the box and yields the empty result in one step, so each refusal below is a single
    // return.
    const auto refuse = [this](const QString& text) -> std::optional<ui::StudioOutputLocation> {
        prompts_.information(OUTPUT_FOLDER_TITLE, text);
        return std::nullopt;
    };
    // Named connections are settled entirely in this branch, since their write access has to be
    // known before the path matters.
    if (is_connection_location_id(left.location.id())) {
        if (!allow_named_cloud) {
            // Called for its status line; its result is not needed, as the location is already
            // known to be a named connection.
            hooks_.read_only_connection(PaneId::Left);
            return std::nullopt;
        }
        const NamedConnectionAccess access = hooks_.connection_access(left.location);
        if (!access.writable())
            return refuse(QStringLiteral(
                "Reconnect this cloud and enable write access in Edit cloud before choosing it as output."));
        // Every upload there would be refused: the connection is left out.
        if (!access.takes_writes)
            return refuse(QString::fromLatin1(READ_ONLY_CONNECTION));
        // At the top of a connection that covers all buckets, an empty path names no bucket to
        // write into. A connection without `all_buckets` may use its top level.
        if (access.all_buckets && trimmed_provider_path(left.path).isEmpty())
            return refuse(QStringLiteral("Open a bucket before choosing a cloud output folder."));
        return cloud_output(left);
    }
    if (left.location.is_local()) {
        const QString folder = require_local_path_under(left.location.root(), left.path);
        // isDir() is also false for a folder that no longer exists, so a vanished folder is
        // refused here too.
        if (!QFileInfo(folder).isDir())
            return refuse(QStringLiteral("The left folder is unavailable. Open another folder and try again."));
        return ui::StudioOutputLocation{.provider = QString::fromLatin1(LOCAL_BACKEND),
                                        .location = left.location,
                                        .relative = trimmed_provider_path(left.path),
                                        .local_path = folder,
                                        .display = folder};
    }
    // Other clouds need a bucket in the path in every case, so an empty path is refused without
    // asking for connection settings.
    if (trimmed_provider_path(left.path).isEmpty())
        return refuse(QStringLiteral("Open a cloud bucket in the left pane before choosing an output location."));
    return cloud_output(left);
}

void StudioHosting::refresh_studio_output_location(const Location& location, const QString& relative)
{
    const QString folder = trimmed_provider_path(relative);
    // Captures copies, because the second run comes after the caller's references may have gone.
    // The pane states are read afresh in each run: a pane that has left the folder by then is not
    // relisted again.
    const auto relist_matching = [this, location, folder] {
        for (const PaneId pane : {PaneId::Left, PaneId::Right}) {
            if (shows_output_folder(hooks_.pane_state(pane), location, folder))
                hooks_.refresh_pane(pane);
        }
    };
    relist_matching();
    // With `this` as context the timer drops the call if the host is destroyed first.
    QTimer::singleShot(STUDIO_OUTPUT_RELIST_DELAY, this, relist_matching);
}

}  // namespace cvn
