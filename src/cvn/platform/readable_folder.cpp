/*
 * Tests a folder by opening it and reading one entry.
 */
#include "cvn/platform/readable_folder.h"

#include "cvn/platform/directory_reader.h"

#include <QFile>

namespace cvn::platform {

bool is_readable_folder(const QString& path)
{
    DirectoryReader reader(QFile::encodeName(path), true);
    if (reader.error() != 0)
        return false;
    DirectoryReader::Entry entry{};
    // The result is ignored: it is false for an empty folder too.
    reader.next(entry);
    return reader.error() == 0;
}

}  // namespace cvn::platform
