/*
 * Saves a session under a new name, after checking that the destination is none of its source
 * files. A session with erase regions is cut down to the wanted pages and rasterized; one without
 * goes through the vector export. Output that holds erased content, from this save or an earlier
 * pass, is verified and then published exclusively. The source check comes first, so a refusal
 * builds and writes nothing.
 */
#include "cvn/pdf/save_new.h"

#include "cvn/pdf/export_bytes.h"
#include "cvn/pdf/flattened_checks.h"
#include "cvn/pdf/replacement_pdf.h"
#include "cvn/platform/system_failure.h"

#include <QDir>
#include <QFileInfo>

namespace cvn::pdf {
namespace {

const QString NO_PAGES = QStringLiteral("Add PDFs to begin.");

// Symlinks, "." and ".." and doubled separators resolved; compared exactly,
// since file names differ by letter case here.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A new file has no canonical path yet, so its folder is resolved and the name added. If the
    // folder is missing too, the absolute path is only cleaned.
    const QString folder = info.absoluteDir().canonicalPath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName());
}

PdfSession kept_for_raster(const PdfSession& session, const std::optional<QSet<QString>>& ids)
{
    // Works on a copy, because the caller's session must keep its pages and regions after the
    // save.
    PdfSession copy = session;
    if (ids)
        copy.pages.removeIf([&](const Page& page) { return !ids->contains(page.id); });
    QSet<QString> kept;
    for (const Page& page : copy.pages)
        kept.insert(page.id);
    copy.erase_regions.removeIf([&](const EraseRegion& region) { return !kept.contains(region.page); });
    // Reached when `ids` matches none of the session's pages as well as when the session is empty.
    if (copy.pages.isEmpty())
        throw ValueError(NO_PAGES);
    return copy;
}

// The system's own text: "File exists", "Operation not permitted", …
void fail_on(int error)
{
    if (error != 0)
        throw platform::SystemFailure(error, platform::system_error_text(error));
}

}  // namespace

QString save_new(const PdfSession& session, const QString& destination, const std::optional<QSet<QString>>& ids,
                 platform::LinkCall link_call)
{
    const QString target = QFileInfo(destination).absoluteFilePath();
    const QString resolved_target = resolved(target);
    for (const QString& source : session.paths) {
        if (resolved(source) == resolved_target)
            throw ValueError(NEVER_OVERWRITTEN);
    }
    // Looks at the whole session, so a region on a page outside `ids` also selects the raster
    // path.
    const bool erased = !session.erase_regions.isEmpty();
    QByteArray bytes;
    int expected_pages = 0;
    if (erased) {
        const PdfSession copy = kept_for_raster(session, ids);
        bytes = build_replacement_pdf(copy, copy.erase_regions);
        expected_pages = int(copy.pages.size());
    } else {
        bytes = export_bytes(session, ids);
        expected_pages = ids ? int(ids->size()) : int(session.pages.size());
    }
    if (erased || session.prototype_redacted) {
        verify_flattened_pdf(bytes, expected_pages);
        // The publishing calls report failure as an error number, not an exception; fail_on turns
        // any number but 0 into one.
        fail_on(platform::publish_exclusive(target, bytes, 0666, platform::StagedName::redaction, link_call));
    } else {
        fail_on(platform::write_new_file(target, bytes));
    }
    return target;
}

}  // namespace cvn::pdf
