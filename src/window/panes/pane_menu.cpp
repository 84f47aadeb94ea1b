/*
 * Builds a pane's context menu as a plain list in one pass over the given conditions. Each add()
 * call puts an entry's condition beside its command, and the order of the calls is the order of
 * the menu. A click on empty space in an ordinary folder, with an empty clipboard, gives just the
 * create entry, a separator and the trash entry.
 */
#include "window/panes/pane_menu.h"

#include "window/studio_host/studio_suffixes.h"

namespace cvn {

using ui::PaneCommand;

QList<PaneMenuEntry> pane_menu_entries(const PaneMenuConditions& is)
{
    const bool row = is.row_clicked;
    // Turns off every entry that would change the folder's contents, both in the trash and in the
    // bucket list.
    const bool editable = !is.in_trash && !is.bucket_list;
    QList<PaneMenuEntry> entries;
    const auto add = [&entries](bool shown, PaneCommand command, const QString& text) {
        if (shown)
            entries.append({command, text});
    };
    const auto separator = [&entries] { entries.append({std::nullopt, {}}); };

    add(row && is.in_trash, PaneCommand::restore_from_trash, QStringLiteral("↩ Restore to Original Location"));
    add(row && is.in_trash, PaneCommand::permanently_delete, QStringLiteral("✕ Permanently Delete"));
    if (row && is.in_trash)
        separator();
    add(editable, PaneCommand::create_folder,
        is.searching ? QStringLiteral("📁 Create folder in searched folder") : QStringLiteral("📁 Create New Folder"));
    add(row && editable, PaneCommand::rename, QStringLiteral("✏ Rename"));
    add(row && editable, PaneCommand::delete_items, QStringLiteral("🗑 Delete"));
    // Needs less than cut does: a row of the bucket list can be copied, though not cut.
    add(row && !is.in_trash, PaneCommand::copy, QStringLiteral("📋 Copy"));
    add(row && editable, PaneCommand::cut, QStringLiteral("✂ Cut"));
    add(!is.clipboard_empty && editable, PaneCommand::paste,
        is.searching ? QStringLiteral("📌 Paste into searched folder") : QStringLiteral("📌 Paste"));
    add(is.file_clicked, PaneCommand::open_preview, QStringLiteral("🔎 Open / Preview"));
    // The suffix sets are tested independently, so a suffix found in two of them gets both
    // entries.
    add(is.file_clicked && STUDIO_DOCUMENT_SUFFIXES.contains(is.suffix), PaneCommand::open_in_document_tool,
        QStringLiteral("▤ Open in Document Tool"));
    add(is.file_clicked && EDIT_SUFFIXES.contains(is.suffix), PaneCommand::open_in_folivo,
        QStringLiteral("Open in Folivo"));
    add(is.file_clicked && STUDIO_IMAGE_SUFFIXES.contains(is.suffix), PaneCommand::open_in_image_tool,
        QStringLiteral("▧ Open in Image Tool"));
    add(row && editable, PaneCommand::compress_to_zip, QStringLiteral("▣ Compress to ZIP"));
    // A plain comparison is enough because the suffix comes in lower case: Photos.ZIP arrives as
    // .zip.
    add(row && editable && is.suffix == QLatin1String(".zip"), PaneCommand::extract_here,
        QStringLiteral("▣ Extract Here"));
    separator();
    add(true, PaneCommand::view_trash, QStringLiteral("🗑 View Trash"));
    return entries;
}

}  // namespace cvn
