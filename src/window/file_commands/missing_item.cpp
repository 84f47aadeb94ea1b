/*
 * Turns a false answer into an exception that ends the job's loop, skipping empty parts so that
 * "docs/old/" is named "old".
 */
#include "window/file_commands/missing_item.h"

#include "cvn/errors.h"

namespace cvn {

void require_found(bool found, const QString& path)
{
    if (!found)
        throw LookupError(QStringLiteral("Not found: “%1”. It may have been moved or deleted.")
                              .arg(path.section(u'/', -1, -1, QString::SectionSkipEmpty)));
}

}  // namespace cvn
