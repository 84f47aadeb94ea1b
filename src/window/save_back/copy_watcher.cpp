/*
 * Turns file and folder notices into one changed signal per watched copy. QFileSystemWatcher drops
 * a file once it is removed or renamed, so each notice passes through rewatch() to take the watch
 * up again.
 */
#include "window/save_back/copy_watcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

namespace cvn {

CopyWatcher::CopyWatcher(QObject* parent)
    : QObject(parent)
    , watcher_(new QFileSystemWatcher(this))
{
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &CopyWatcher::file_changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &CopyWatcher::folder_changed);
}

void CopyWatcher::watch(const QString& local)
{
    copies_.insert(local);
    const QString folder = QFileInfo(local).absolutePath();
    // Several copies may share a folder, which is added once.
    if (!watcher_->directories().contains(folder))
        watcher_->addPath(folder);
    rewatch(local);
}

void CopyWatcher::file_changed(const QString& path)
{
    if (!copies_.contains(path))
        return;
    rewatch(path);
    Q_EMIT changed(path);
}

void CopyWatcher::folder_changed(const QString& folder)
{
    for (const QString& local : std::as_const(copies_)) {
        if (QFileInfo(local).absolutePath() == folder && rewatch(local))
            Q_EMIT changed(local);
    }
}

bool CopyWatcher::rewatch(const QString& local)
{
    // Still watched means the file's own notice covers it, so folder_changed() stays silent about
    // it.
    if (watcher_->files().contains(local))
        return false;
    // Nothing there yet (an editor between removing and writing): the next
    // change of the folder tries again.
    if (QFileInfo::exists(local))
        watcher_->addPath(local);
    return true;
}

}  // namespace cvn
