// Shiftly's source list: what it takes, its order, and the PDFs it hands on.
#include "studios/document/document_studio.h"

#include "cvn/file_suffix.h"
#include "cvn/ui/studio_instruction_box.h"
#include "studios/document/document_inputs.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_kinds.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

namespace cvn::studios {
namespace {

bool converts(const QString& suffix)
{
    return IMAGE_SUFFIXES.contains(suffix) || TEXT_SUFFIXES.contains(suffix) || OFFICE_SUFFIXES.contains(suffix);
}

// A FIFO or device named like a document would block every read of it, the
// preview's on the GUI thread among them; only regular files (also through
// a link) are taken.
bool regular_file(const QString& path)
{
    return QFileInfo(path).isFile();
}

}  // namespace

QStringList DocumentStudio::files() const
{
    QStringList paths;
    for (int row = 0; row < file_list->count(); ++row)
        paths.append(file_list->item(row)->text());
    return paths;
}

void DocumentStudio::add_paths(const QStringList& paths)
{
    QStringList pdfs;
    QStringList listed = files();
    for (const QString& path : paths) {
        const QString suffix = file_suffix(path);
        if (suffix == QStringLiteral(".pdf")) {
            pdfs.append(path);
            continue;
        }
        if (!converts(suffix) || listed.contains(path) || !regular_file(path))
            continue;
        file_list->addItem(path);
        listed.append(path);
    }
    if (!file_list->currentItem() && file_list->count() > 0)
        file_list->setCurrentRow(0);
    update_instructions();
    if (!pdfs.isEmpty())
        _hand_pdfs_to_folivo(pdfs);
}

void DocumentStudio::_hand_pdfs_to_folivo(const QStringList& pdfs)
{
    status->setText(QStringLiteral("PDF input is not supported in Shiftly"));
    instructions->set_instruction(QString::fromLatin1(PDF_INPUT_MESSAGE));
    if (!explorer_parent_)
        return;
    // Not from inside the caller: a drop or a host opener is still running.
    StudioHost* host = explorer_parent_;
    QTimer::singleShot(0, this, [host, pdfs] { host->open_pdf_edit_tool(pdfs); });
}

void DocumentStudio::add_explorer_selection()
{
    if (explorer_parent_)
        explorer_parent_->add_explorer_selection_to_studio(this, CONVERT_KIND);
}

void DocumentStudio::remove_selected()
{
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    if (selected.isEmpty())
        return;
    for (QListWidgetItem* item : selected)
        delete file_list->takeItem(file_list->row(item));
    update_instructions();
}

void DocumentStudio::clear_files()
{
    file_list->clear();
    update_instructions();
}

void DocumentStudio::move_selected(int step)
{
    const int row = file_list->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= file_list->count())
        return;
    // Taking the current row out would move the preview to a neighbour and back.
    const QSignalBlocker quiet(file_list);
    QListWidgetItem* item = file_list->takeItem(row);
    file_list->insertItem(target, item);
    file_list->setCurrentItem(item);
}

}  // namespace cvn::studios
