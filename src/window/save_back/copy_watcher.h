// Tells when an editable copy changed between two looks at it, also when its
// status came out the same (a write and a restored time stamp, an inode used
// again). Both the copy and its folder are watched: an in-place write
// signals the copy, a rename-over signals both and ends the copy's watch, a
// touch signals only the folder; a copy whose watch ended is watched again
// once a file is back at its path. Without a watch (the system's limit
// reached) nothing is told and the polls alone see changes. GUI thread only.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QFileSystemWatcher;

namespace cvn {

class CopyWatcher : public QObject {
    Q_OBJECT

public:
    explicit CopyWatcher(QObject* parent = nullptr);

    // Watches the copy at `local` and its folder from now on.
    void watch(const QString& local);

Q_SIGNALS:
    // The copy was written, replaced, deleted or put back. Other files of its
    // folder (an editor's backup, lock or temporary file) tell nothing.
    void changed(const QString& local);

private:
    void file_changed(const QString& path);
    void folder_changed(const QString& folder);
    // Watches the file at the path again if its watch ended; true when it had.
    bool rewatch(const QString& local);

    QFileSystemWatcher* watcher_;
    QSet<QString> copies_;
};

}  // namespace cvn
