/*
 * Gives tests a folder tree below a uniquely named temporary folder, which QTemporaryDir deletes
 * with its contents when the object goes. The methods that write or read turn their relative name
 * into a full path through path(). The constructor and the two makers throw on failure, so a
 * broken fixture stops the test where it went wrong.
 */
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace cvn::test {

TempTree::TempTree()
    : dir_(QDir::tempPath() + "/cvn-tree-XXXXXX")
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempTree::path(const QString& relative) const
{
    // An empty name gives the root itself, without a trailing slash.
    return relative.isEmpty() ? dir_.path() : dir_.path() + "/" + relative;
}

QString TempTree::make_file(const QString& relative, const QByteArray& content)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // A short write counts as a failure too, not just a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write test file");
    return full;
}

QString TempTree::make_folder(const QString& relative)
{
    const QString full = path(relative);
    if (!QDir().mkpath(full))
        throw std::runtime_error("cannot create test folder");
    return full;
}

QByteArray TempTree::read(const QString& relative) const
{
    QFile file(path(relative));
    // An unreadable file and an empty one both give an empty array; exists() tells a missing one
    // apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempTree::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

}  // namespace cvn::test
