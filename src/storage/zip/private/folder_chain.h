// The folders below an extraction folder, reached one component at a time
// through open descriptors so that no path is ever resolved through a link.
#pragma once

#include "cvn/platform/file_descriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace cvn::zip {

class FolderChain {
public:
    // Opens `root`, which must be a folder and not a link. Throws SystemFailure.
    explicit FolderChain(const QString& root);

    // The folder `components` below the root, each made where missing
    // (mkdirat, 0777 less the umask) and opened O_NOFOLLOW|O_DIRECTORY, so an
    // entry that is a link or a file fails with SystemFailure naming `shown`.
    // The descriptor stays valid until the next call. The folders of the last
    // call are kept open, so members of one folder cost one open in all.
    int reach(const QList<QByteArray>& components, const QString& shown);

private:
    platform::FileDescriptor root_;
    std::vector<std::pair<QByteArray, platform::FileDescriptor>> open_;
};

}  // namespace cvn::zip
