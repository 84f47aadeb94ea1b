// ZipStudio's two lists: what the left pane's selection and drops add, and
// the Remove and Clear buttons.
#include "studios/zip/zip_studio.h"

#include "cvn/file_suffix.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "studios/zip/private/zip_studio_texts.h"
#include "window/studio_host/studio_host.h"

#include <QListWidget>

#include <algorithm>

namespace cvn {
namespace {

using zip_studio::BUNDRA;
const QString ZIP_ARCHIVE_SUFFIX = QStringLiteral(".zip");

bool is_zip_archive_name(const QString& name)
{
    return file_suffix(name) == ZIP_ARCHIVE_SUFFIX;
}

bool is_zip_archive(const DropSource& source)
{
    // A folder named "a.zip" is no archive, so dropping it adds it to the compress list.
    return !source.is_dir() && is_zip_archive_name(source.name());
}

QListWidgetItem* zip_path_item(const Location& location, const QString& path)
{
    auto* item = new QListWidgetItem(path);
    // The same path may come from two locations; the tip tells them apart.
    item->setToolTip(location.label() + QStringLiteral(": ") + path);
    return item;
}

}  // namespace

std::optional<QList<PaneRow>> ZipStudio::left_selection()
{
    // Callers build each path from the pane's folder and the row's name, which would be wrong for
    // a result found in some folder below.
    if (!left_state().search_query.isEmpty()) {
        host_.prompts().information(BUNDRA, QStringLiteral("Open the containing folder in the left pane first."));
        return std::nullopt;
    }
    const QList<PaneRow> rows = host_.selected_items(PaneId::Left);
    // One such name refuses the whole selection, so nothing is added in part. An empty selection
    // passes as an empty list: add_left_selection() then adds nothing and select_zip() shows its
    // own box.
    const auto not_text = std::find_if(rows.cbegin(), rows.cend(), [](const PaneRow& row) { return row.name_not_text; });
    if (not_text != rows.cend()) {
        host_.prompts().information(BUNDRA, QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(not_text->name));
        return std::nullopt;
    }
    return rows;
}

void ZipStudio::add_left_selection()
{
    const std::optional<QList<PaneRow>> rows = left_selection();
    if (!rows)
        return;
    const PaneState state = left_state();
    for (const PaneRow& row : *rows)
        append_compress_item(state.location, join_provider_path({state.path, row.name}));
    update_instructions();
}

void ZipStudio::select_zip()
{
    const std::optional<QList<PaneRow>> rows = left_selection();
    if (!rows)
        return;
    // The test for emptiness is needed because all_of is true for an empty list. One folder or
    // other file among the rows refuses them all, and the extract list stays as it was.
    const bool only_zips = !rows->isEmpty() && std::all_of(rows->cbegin(), rows->cend(), [](const PaneRow& row) {
        return !row.is_dir && is_zip_archive_name(row.name);
    });
    if (!only_zips) {
        host_.prompts().information(BUNDRA, QStringLiteral("Select one or more ZIP files in the left pane."));
        return;
    }
    const PaneState state = left_state();
    QStringList paths;
    for (const PaneRow& row : *rows)
        paths.append(join_provider_path({state.path, row.name}));
    replace_extract_sources(state.location, paths);
    update_instructions();
}

void ZipStudio::add_drop_sources(const QList<DropSource>& sources)
{
    // Without this an empty drop would count as all archives, and front() below would have nothing
    // to refer to.
    if (sources.isEmpty())
        return;
    // "a.zip" alone goes to the extract list; "a.zip" dropped with "b.txt" makes both items to
    // compress.
    if (std::all_of(sources.cbegin(), sources.cend(), is_zip_archive)) {
        const Location& location = sources.front().location();
        const bool one_location = std::all_of(sources.cbegin(), sources.cend(), [&location](const DropSource& source) {
            return source.location() == location;
        });
        // The extract list holds a single location for all its archives; the compress list needs
        // no such check, as each item there carries its own.
        if (!one_location) {
            host_.prompts().information(BUNDRA, QStringLiteral("Drop ZIP files from one location at a time."));
            return;
        }
        QStringList paths;
        for (const DropSource& source : sources)
            paths.append(source.path());
        replace_extract_sources(location, paths);
    } else {
        for (const DropSource& source : sources)
            append_compress_item(source.location(), source.path());
    }
    update_instructions();
}

void ZipStudio::append_compress_item(const Location& location, const QString& path)
{
    // A duplicate is the same path in the same location; the same path from another location is a
    // separate item.
    for (qsizetype index = 0; index < compress_items_.size(); ++index) {
        if (compress_items_[index] == path && compress_locations_[index] == location)
            return;
    }
    // Path, location and list row are added together, so one index fits all three; the removals
    // rely on that.
    compress_items_.append(path);
    compress_locations_.append(location);
    compress_list->addItem(zip_path_item(location, path));
}

void ZipStudio::replace_extract_sources(const Location& location, const QStringList& paths)
{
    extract_sources_ = paths;
    extract_location_ = location;
    // The rows are rebuilt in the order of `paths`, so a row number is also the index into
    // extract_sources_, which remove_extract() needs.
    extract_list->clear();
    for (const QString& path : paths)
        extract_list->addItem(zip_path_item(location, path));
}

void ZipStudio::remove_selected_rows(QListWidget& list, const std::function<void(int row)>& remove)
{
    QList<int> rows;
    for (const QListWidgetItem* item : list.selectedItems())
        rows.append(list.row(item));
    // From the highest row down, so that a removal does not shift the rows still to go. With rows
    // 1 and 3 selected, taking 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows) {
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete list.takeItem(row);
        // Gets the row just taken from the widget, so the data behind it loses the same entry.
        remove(row);
    }
}

void ZipStudio::remove_compress()
{
    remove_selected_rows(*compress_list, [this](int row) {
        compress_items_.removeAt(row);
        compress_locations_.removeAt(row);
    });
    update_instructions();
}

// A running job is not affected, since compress() gave it copies of both lists.
void ZipStudio::clear_compress()
{
    compress_list->clear();
    compress_items_.clear();
    compress_locations_.clear();
    update_instructions();
}

void ZipStudio::remove_extract()
{
    remove_selected_rows(*extract_list, [this](int row) { extract_sources_.removeAt(row); });
    update_instructions();
}

void ZipStudio::clear_extract()
{
    extract_list->clear();
    // extract_location_ keeps its old value. extract() reads it only when there are sources, and
    // replace_extract_sources() sets both together.
    extract_sources_.clear();
    update_instructions();
}

}  // namespace cvn
