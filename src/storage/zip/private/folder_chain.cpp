/*
 * Keeps a stack of open folder descriptors, one per component of the last path reached, and
 * replaces just the part that differs from the next path.
 */
#include "storage/zip/private/folder_chain.h"

#include "cvn/platform/system_failure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace cvn::zip {
namespace {

constexpr int CHAIN_FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t NEW_FOLDER_MODE = 0777;

}  // namespace

FolderChain::FolderChain(const QString& root)
    : root_(::open(QFile::encodeName(root).constData(), CHAIN_FOLDER_FLAGS))
{
    if (!root_.valid())
        throw platform::SystemFailure::on_path(errno, root);
}

int FolderChain::reach(const QList<QByteArray>& components, const QString& shown)
{
    std::size_t kept = 0;
    while (kept < open_.size() && kept < std::size_t(components.size()) && open_[kept].first == components[qsizetype(kept)])
        ++kept;
    // Closes what the new path does not share: after a/b/c, a request for a/d keeps "a", closes
    // "b" and "c", then opens "d".
    open_.resize(kept);
    for (qsizetype step = qsizetype(kept); step < components.size(); ++step) {
        const int parent = step == 0 ? root_.get() : open_.back().second.get();
        const QByteArray& name = components[step];
        // An existing entry is accepted whatever it is; the openat below is what rejects a file or
        // a link.
        if (::mkdirat(parent, name.constData(), NEW_FOLDER_MODE) != 0 && errno != EEXIST)
            throw platform::SystemFailure::on_path(errno, shown);
        platform::FileDescriptor folder(::openat(parent, name.constData(), CHAIN_FOLDER_FLAGS));
        if (!folder.valid())
            throw platform::SystemFailure::on_path(errno, shown);
        open_.emplace_back(name, std::move(folder));
    }
    return open_.empty() ? root_.get() : open_.back().second.get();
}

}  // namespace cvn::zip
