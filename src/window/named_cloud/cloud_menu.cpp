/*
 * Builds a named connection pane's menu and carries out the chosen entry. entries() condenses the
 * pane and its stored connection into a CloudMenuState, from which the entries are made; run()
 * passes a command to a window hook or to a method here. Those methods collect the selection, ask
 * the user, and hand the runner a lambda that does the work. The lambdas run on the worker's
 * thread, so they hold copies of the location and paths and do not touch the pane, while the
 * provider factory and the store go in by pointer and must outlive the action.
 */
#include "window/named_cloud/cloud_menu.h"

#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/connection_store.h"
#include "storage/provider_factory.h"
#include "window/named_cloud/cloud_action_runner.h"
#include "window/named_cloud/cloud_operate.h"
#include "window/named_cloud/connection_trash_path.h"
#include "window/panes/explorer_pane.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace cvn {
namespace {

const QString INVALID_NAME_TITLE = QStringLiteral("Invalid name");
const QString INVALID_NAME = QStringLiteral("Enter one file or folder name.");
const QString TRASH_TITLE = QStringLiteral("Cloud Trash");
const QString GONE = QStringLiteral("The source no longer exists.");
// The purge question names this many of the selected items.
constexpr qsizetype NAMED_IN_PURGE_QUESTION = 8;

// The name becomes one step of a path, so “a/b” or “..” would lead to another folder, and the
// Trash folder's own name would let an ordinary item pass for the Trash. An empty name passes this
// test; ask_name has turned it away before.
bool valid_name(const QString& name)
{
    return name != QLatin1String(".") && name != QLatin1String("..")
           && name != QLatin1String(CONNECTION_TRASH_FOLDER) && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\'));
}

QString parent_path(const QString& path)
{
    // “a/b/c.txt” gives “a/b”; “c.txt” has no slash and gives the empty path, the connection's
    // top.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A provider's "nothing there" is a failure, never a step done.
void require_there(bool found)
{
    if (!found)
        throw CloudWriteError(GONE);
}

}  // namespace

CloudMenu::CloudMenu(CloudMenuHooks hooks) : hooks_(std::move(hooks)) {}

bool CloudMenu::all_buckets(PaneId pane) const
{
    const std::optional<ConnectionEntry> entry = hooks_.store().entry(hooks_.pane(pane).state().location.root());
    // The setting is stored as text, so a value other than “true”, or a connection no longer in
    // the store, counts as false. The Trash checks in rename() and view_trash() depend on this
    // answer.
    return entry && entry->value(QStringLiteral("all_buckets")) == QLatin1String("true");
}

std::optional<QList<CloudMenuEntry>> CloudMenu::entries(PaneId pane)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    const PaneState& state = shown.state();
    const QString id = state.location.root();
    const std::optional<ConnectionEntry> entry = hooks_.store().entry(id);
    if (!entry)
        return std::nullopt;
    // Tested before the rows are read: a disconnected connection gets the dialog in place of a
    // menu.
    if (entry->disconnected) {
        hooks_.configure_cloud(id, true);
        return std::nullopt;
    }
    const QList<PaneRow> rows = shown.selected_rows();
    CloudMenuState menu;
    menu.writable = entry->value(QStringLiteral("access_mode")) == QLatin1String("read_write");
    menu.searching = shown.shows_search_results();
    // Rows are buckets only at the top of an all-buckets connection; once inside a bucket the path
    // is no longer empty.
    menu.bucket_list = all_buckets(pane) && join_provider_path({state.path}).isEmpty();
    menu.in_trash = in_connection_trash(state.path);
    menu.selected = int(rows.size());
    menu.single_file = rows.size() == 1 && !rows.first().is_dir;
    // The first step of such a path is the bucket. “photos/a.jpg” has two steps and lies inside
    // one, while “photos” has one step and is the bucket itself. A path that safe_path_steps
    // refuses counts as not inside.
    const bool results_inside_buckets = std::all_of(rows.cbegin(), rows.cend(), [](const PaneRow& row) {
        const std::optional<QStringList> steps = safe_path_steps(row.path);
        return steps && steps->size() >= 2;
    });
    // A search started at the bucket list can return plain files, and these must not be treated as
    // buckets. One bucket among the results is enough to set the flag. all_of is true for no rows,
    // hence the separate test for an empty selection.
    menu.selection_has_bucket = menu.bucket_list && !rows.isEmpty() && !(menu.searching && results_inside_buckets);
    menu.clipboard_empty = hooks_.clipboard_empty();
    menu.uploads_available = static_cast<bool>(hooks_.upload_paths);
    return cloud_menu_entries(menu);
}

void CloudMenu::run(PaneId pane, CloudMenuCommand command)
{
    // There is no default case, so a compiler can warn when a new command is added but not handled
    // here.
    switch (command) {
    case CloudMenuCommand::open_download:
        hooks_.open_current(pane);
        break;
    case CloudMenuCommand::copy:
        hooks_.copy_selection(pane);
        break;
    case CloudMenuCommand::cut:
        hooks_.cut_selection(pane);
        break;
    case CloudMenuCommand::paste:
        hooks_.paste(pane, hooks_.pane(pane).shows_search_results());
        break;
    case CloudMenuCommand::upload_files:
        upload(pane, false);
        break;
    case CloudMenuCommand::upload_folder:
        upload(pane, true);
        break;
    case CloudMenuCommand::create_folder:
        create_folder(pane);
        break;
    case CloudMenuCommand::rename:
        rename(pane);
        break;
    case CloudMenuCommand::move_to_trash:
    case CloudMenuCommand::restore_from_trash:
    case CloudMenuCommand::permanently_delete:
        per_item(pane, command);
        break;
    case CloudMenuCommand::view_trash:
        view_trash(pane);
        break;
    }
}

std::optional<QList<CloudMenu::Selected>> CloudMenu::selection(PaneId pane) const
{
    const ExplorerPane& shown = hooks_.pane(pane);
    QList<Selected> selected;
    for (const PaneRow& row : shown.selected_rows()) {
        // Listed rows lie directly in the pane's folder, so folder and name give the full path.
        // Search rows can come from deeper folders and need their own path.
        if (!shown.shows_search_results()) {
            selected.append({row.name, join_provider_path({shown.state().path, row.name})});
            continue;
        }
        // A search result names its own place; one that does not read as
        // this row's is not acted on.
        const std::optional<QStringList> steps = safe_path_steps(row.path);
        // A row named “a.txt” with the path “docs/a.txt” passes; with the path “docs/b.txt” it
        // would make the action hit an item other than the one shown.
        if (!steps || steps->last() != row.name) {
            hooks_.prompts().information(QString::fromLatin1(CloudActionRunner::TITLE),
                                         QStringLiteral("This search result has no valid source path. Refresh the "
                                                        "search and try again."));
            // One bad row refuses the whole selection, so an action does not run on just a part of
            // what the user marked.
            return std::nullopt;
        }
        selected.append({row.name, steps->join(QLatin1Char('/'))});
    }
    return selected;
}

std::optional<QString> CloudMenu::ask_name(const QString& title, const QString& initial)
{
    const std::optional<QString> answer = hooks_.prompts().get_text(title, QStringLiteral("Name:"), initial);
    if (!answer)
        return std::nullopt;
    // Trimmed before the test, so an answer of blanks counts as empty and ends quietly, as Cancel
    // does. Only a name that breaks the rules brings up the box.
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (!valid_name(name)) {
        hooks_.prompts().warning(INVALID_NAME_TITLE, INVALID_NAME);
        return std::nullopt;
    }
    return name;
}

void CloudMenu::create_folder(PaneId pane)
{
    const std::optional<QString> name = ask_name(QStringLiteral("Cloud folder"));
    if (!name)
        return;
    const PaneState& state = hooks_.pane(pane).state();
    // Fixed now, on the GUI thread: if the pane moves elsewhere while the action runs, the folder
    // is still created where the user asked for it.
    const QString path = join_provider_path({state.path, *name});
    hooks_.runner().start(
        pane,
        [providers = &hooks_.providers(), location = state.location, path](ProgressReporter& report) {
            // A false from create_folder is thrown as an error, because an action that returns
            // normally is reported as completed.
            operate(*providers, location, [&](StorageProvider& provider) {
                if (!provider.create_folder(path, {}, {}, false, report.context()))
                    throw CloudWriteError(QStringLiteral("Destination folder already exists."));
            });
        },
        QStringLiteral("Creating folder “%1”").arg(*name));
}

void CloudMenu::rename(PaneId pane)
{
    const std::optional<QList<Selected>> selected = selection(pane);
    // Rename works on exactly one item; an empty or multiple selection is left alone without a
    // message.
    if (!selected || selected->size() != 1)
        return;
    const Selected item = selected->first();
    // Renamed, the whole Trash would become a plain folder.
    if (is_connection_trash_root(item.path, all_buckets(pane))) {
        hooks_.prompts().warning(INVALID_NAME_TITLE, INVALID_NAME);
        return;
    }
    const std::optional<QString> name = ask_name(QStringLiteral("Rename"), item.name);
    if (!name)
        return;
    // The target stays in the item's own folder, not the pane's. A search result “docs/a.txt”
    // renamed to “b.txt” becomes “docs/b.txt”, whichever folder the search was started from.
    const QString target = join_provider_path({parent_path(item.path), *name});
    hooks_.runner().start(
        pane,
        [providers = &hooks_.providers(), location = hooks_.pane(pane).state().location, source = item.path,
         target](ProgressReporter& report) {
            operate(*providers, location, [&](StorageProvider& provider) {
                require_there(provider.move(source, target, false, report.context()));
            });
        },
        QStringLiteral("Renaming “%1” to “%2”").arg(item.name, *name));
}

void CloudMenu::per_item(PaneId pane, CloudMenuCommand command)
{
    const std::optional<QList<Selected>> selected = selection(pane);
    if (!selected || selected->isEmpty())
        return;
    QString title = TRASH_TITLE;
    QString question;
    QString verb;
    // The command chooses only the wording here; the worker's lambda tests it again to choose the
    // provider call, so a new command needs a branch in both places.
    switch (command) {
    case CloudMenuCommand::move_to_trash:
        question = QStringLiteral("Move selected files to Cloud Trash?");
        verb = QStringLiteral("Moving to Cloud Trash");
        break;
    case CloudMenuCommand::restore_from_trash:
        question = QStringLiteral("Restore selected Trash entries? Existing files will not be overwritten.");
        verb = QStringLiteral("Restoring from Cloud Trash");
        break;
    // run() sends three commands here, and the one without a case of its own is the permanent
    // delete. Another command routed here would fall into this branch and into the delete below
    // unless it gets its own case.
    default: {
        title = QStringLiteral("Permanently Delete");
        QStringList names;
        // first(n) requires n to be no more than the list's size, hence the minimum: 3 selected
        // items give 3 names, 12 give the first 8.
        for (const Selected& item : selected->first(std::min(selected->size(), NAMED_IN_PURGE_QUESTION)))
            names.append(item.name);
        question = QStringLiteral("Permanently delete the selected Trash files and folders, including their contents "
                                  "and stored versions? This cannot be undone.\n")
                   + names.join(QLatin1Char('\n'));
        verb = QStringLiteral("Permanently deleting");
        break;
    }
    }
    // Only an explicit Yes goes on; closing the box counts as a refusal unless it yields that
    // answer.
    if (hooks_.prompts().question(title, question, ui::Answer::No) != ui::Answer::Yes)
        return;
    hooks_.runner().start(
        pane,
        [providers = &hooks_.providers(), location = hooks_.pane(pane).state().location, items = *selected, verb,
         command](ProgressReporter& report) {
            const qsizetype count = items.size();
            // Items are handled one after another, and the first exception leaves the loop. If the
            // third of five fails, the first two stay done and the last two are not tried.
            for (qsizetype i = 0; i < count; ++i) {
                const Selected& item = items.at(i);
                // Also the cancellation point between items: after a cancel this call throws, so
                // the next item is not begun. The count shown starts at 1, the index at 0.
                report(QStringLiteral("%1: “%2” (%3/%4)").arg(verb, item.name).arg(i + 1).arg(count));
                operate(*providers, location, [&](StorageProvider& provider) {
                    const OperationContext context = report.context();
                    // Trash and restore answer false when the source is gone, and that is raised
                    // as a failure. From the permanent delete only an exception is taken as a
                    // failure.
                    if (command == CloudMenuCommand::move_to_trash)
                        require_there(provider.trash(item.path, context));
                    else if (command == CloudMenuCommand::restore_from_trash)
                        require_there(provider.restore_from_trash(item.path, context));
                    else
                        provider.permanently_delete(item.path, context);
                });
            }
        },
        QStringLiteral("%1: %2 item(s)").arg(verb).arg(selected->size()));
}

void CloudMenu::upload(PaneId pane, bool folder)
{
    if (!hooks_.upload_paths)
        return;
    QStringList paths;
    QString description;
    if (folder) {
        const std::optional<QString> chosen =
            hooks_.prompts().get_existing_directory(QStringLiteral("Upload folder"), QDir::homePath());
        // Cancel and an empty answer are treated alike: nothing is uploaded.
        if (!chosen || chosen->isEmpty())
            return;
        paths = {*chosen};
        // cleanPath drops a trailing slash, without which QFileInfo would find no file name:
        // “/home/docs/” then gives “docs”.
        description = QStringLiteral("Uploading folder “%1”").arg(QFileInfo(QDir::cleanPath(*chosen)).fileName());
    } else {
        paths = hooks_.prompts().get_open_file_names(QStringLiteral("Upload files"), QDir::homePath(), {});
        if (paths.isEmpty())
            return;
        description = QStringLiteral("Uploading %1 file(s)").arg(paths.size());
    }
    const PaneState& state = hooks_.pane(pane).state();
    // The upload function is copied into the lambda along with the location and folder, so the
    // worker does not reach back into this object or the pane.
    hooks_.runner().start(
        pane,
        [upload = hooks_.upload_paths, location = state.location, folder_path = state.path,
         paths](ProgressReporter& report) { upload(location, folder_path, paths, report); },
        description);
}

void CloudMenu::view_trash(PaneId pane)
{
    // Only changes what the pane shows, so it does not go through the runner and is not refused
    // here while an action runs.
    hooks_.show_path(pane, connection_trash_view(hooks_.pane(pane).state().path, all_buckets(pane)));
}

void CloudMenu::batch_trash_menu(BatchTrashOperation operation)
{
    QList<ConnectionEntry> entries;
    for (const ConnectionEntry& entry : *hooks_.store().entries()) {
        const QString kind = entry.provider();
        // Connections of other providers are left out of both the question and the batch.
        if (kind == QLatin1String("b2") || kind == QLatin1String("s3") || kind == QLatin1String("r2"))
            entries.append(entry);
    }
    if (entries.isEmpty()) {
        hooks_.prompts().information(TRASH_TITLE, QStringLiteral("Configure a B2, S3 or R2 connection first."));
        return;
    }
    // Anything that is not a restore is worded as the permanent delete, so a further operation
    // would need its own texts here.
    const bool restore = operation == BatchTrashOperation::restore;
    const QString verb = restore ? QStringLiteral("Restore All") : QStringLiteral("Permanently Delete All");
    const QString warning =
        restore ? QStringLiteral("Existing original files will not be overwritten. Trash copies remain available.")
                : QStringLiteral("All items and stored versions inside the configured Trash folders will be "
                                 "permanently deleted. This cannot be undone.");
    QStringList names;
    for (const ConnectionEntry& entry : std::as_const(entries))
        names.append(connection_display_name(entry));
    // Unlike the question for selected items, this one names every connection concerned, however
    // many there are.
    const QString question = verb + QStringLiteral(" across these configured cloud connections?\n")
                             + names.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + warning
                             + QStringLiteral("\nOffline, disconnected or read-only connections will be reported; "
                                              "their items remain.");
    if (hooks_.prompts().question(verb, question, ui::Answer::No) != ui::Answer::Yes)
        return;
    // The runner needs a pane whose table it disables, though the batch belongs to no single pane;
    // the right one is given here. The lambda holds its own copy of the entries, so the batch
    // covers the connections named in the question even if the store changes afterwards.
    hooks_.runner().start(
        PaneId::Right,
        [store = &hooks_.store(), entries, operation](ProgressReporter& report) {
            batch_trash(*store, entries, operation, report);
        },
        verb);
}

}  // namespace cvn
