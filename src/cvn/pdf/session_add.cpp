// Adding a source's pages to a session.
#include "cvn/pdf/pdf_session.h"

#include "cvn/pdf/identity.h"
#include "cvn/pdf/library_failure.h"
#include "cvn/pdf/marker.h"
#include "cvn/pdf/page_geometry.h"
#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/read_source.h"
#include "cvn/pdf/source_file.h"
#include "cvn/pdf/stored_key_order.h"
#include "cvn/pdf/widget_info.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace cvn::pdf {
namespace {

// Without a selection all pages are taken in order: a count of 3 gives 0, 1, 2. A given selection
// keeps its own order, so 2, 0 puts the third page before the first.
QList<int> chosen_indices(const std::optional<QList<int>>& selected, int page_count)
{
    if (!selected) {
        QList<int> all(page_count);
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    QSet<int> seen;
    for (const int index : *selected) {
        // Indices start at 0, so page_count itself is already out of range; a repeated index is
        // refused, not merged.
        if (index < 0 || index >= page_count || seen.contains(index))
            throw ValueError(texts::BAD_SELECTION);
        seen.insert(index);
    }
    // An empty list is an error, unlike no list at all, which means every page.
    if (selected->isEmpty())
        throw ValueError(texts::BAD_SELECTION);
    return *selected;
}

QList<WidgetInfo> widgets_of(QPDFPageObjectHelper page, StoredKeyOrder& order)
{
    QList<WidgetInfo> widgets;
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    // A page without /Annots yields null here and simply has no widgets.
    if (!annotations.isArray())
        return widgets;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget"))
            widgets.append(widget_info(annotation, order));
    }
    return widgets;
}

}  // namespace

QList<Page> PdfSession::add(const QString& path, std::optional<int> position, const std::optional<QList<int>>& selected,
                            bool allow_signed)
{
    const QByteArray bytes = read_source_file(path);
    ParsedSource source = read_source(bytes);
    QPDF& pdf = *source.pdf;
    const QList<Page> added = in_own_words(PdfStep::reading, [&] {
        if (has_marker(pdf))
            prototype_redacted = true;
        if (pdf.getRoot().getKey("/AcroForm").hasKey("/XFA"))
            throw ValueError(texts::XFA);
        // allow_signed lifts only this refusal; a form with /XFA has been refused above either
        // way.
        if (source.signed_fields && !allow_signed)
            throw SignedPdfError();
        const std::vector<QPDFPageObjectHelper> source_pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // One source id is shared by all pages taken in this call, while each page also gets an id
        // of its own.
        const QString source_id = identity();
        StoredKeyOrder order(pdf, source.bytes);
        QList<Page> taken;
        for (const int index : chosen_indices(selected, int(source_pages.size()))) {
            QPDFPageObjectHelper page = source_pages[size_t(index)];
            taken.append(
                {source_id, index, crop_box_of(page), rotation_of(page), identity(), {}, widgets_of(page, order)});
        }
        // Recorded only after every chosen page was read, so a bad selection leaves no source
        // behind without pages.
        sources.insert(source_id, bytes);
        paths.insert(source_id, QFileInfo(path).canonicalFilePath());
        return taken;
    });
    // Once a signed source has been added the flag stays set, whatever is added later.
    signed_ = signed_ || source.signed_fields;
    // No position means the end, and others are pulled into range: with 4 pages, 9 becomes 4 and
    // -1 becomes 0.
    const qsizetype at = std::clamp<qsizetype>(position.value_or(pages.size()), 0, pages.size());
    // Adding i keeps the pages in the order they were chosen; a fixed position would reverse them.
    for (qsizetype i = 0; i < added.size(); ++i)
        pages.insert(at + i, added[i]);
    return added;
}

}  // namespace cvn::pdf
