/*
 * Builds a pane's context menu by running through a fixed series of offers, so the order of the
 * calls is the order of the menu. Flags worked out first hold the conditions that several offers
 * share. An entry whose condition fails is left out altogether; only the two uploads can appear
 * disabled.
 */
#include "window/named_cloud/cloud_menu_entries.h"

namespace cvn {

QList<CloudMenuEntry> cloud_menu_entries(const CloudMenuState& state)
{
    const bool any = state.selected > 0;
    const bool copy = any && !state.in_trash && !state.selection_has_bucket;
    const bool upload = state.writable && !state.bucket_list && !state.in_trash;
    const bool change = state.writable && !state.selection_has_bucket && !state.in_trash;

    QList<CloudMenuEntry> entries;
    // The labels are decoded as UTF-8 because some hold "…", which is not ASCII.
    const auto offer = [&entries](bool when, CloudMenuCommand command, const char* text, bool enabled = true) {
        if (when)
            entries.append({command, QString::fromUtf8(text), enabled});
    };
    offer(state.single_file, CloudMenuCommand::open_download, "Open / Download");
    offer(copy, CloudMenuCommand::copy, "Copy");
    // Cut asks for all that Copy asks and for write access too, since a move takes the items from
    // their source.
    offer(copy && state.writable, CloudMenuCommand::cut, "Cut / Move");
    offer(state.writable && !state.clipboard_empty && !state.in_trash && !state.bucket_list, CloudMenuCommand::paste,
          state.searching ? "Paste into searched folder" : "Paste");
    offer(upload, CloudMenuCommand::upload_files, "Upload files…", state.uploads_available);
    offer(upload, CloudMenuCommand::upload_folder, "Upload folder…", state.uploads_available);
    offer(upload, CloudMenuCommand::create_folder, "Create folder…");
    // With three items selected Rename is gone, while Move to Cloud Trash stays.
    offer(change && state.selected == 1, CloudMenuCommand::rename, "Rename…");
    offer(change && any, CloudMenuCommand::move_to_trash, "Move to Cloud Trash");
    offer(state.writable && state.in_trash && any, CloudMenuCommand::restore_from_trash, "Restore from Cloud Trash");
    offer(state.writable && state.in_trash && any, CloudMenuCommand::permanently_delete, "Permanently Delete…");
    offer(!state.bucket_list, CloudMenuCommand::view_trash, "View Cloud Trash");
    return entries;
}

}  // namespace cvn
