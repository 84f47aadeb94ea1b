/*
 * Assembles the chosen session pages, taken from one or more parsed sources, into a new PDF and
 * returns its bytes. Each source is parsed once, when the first of its pages comes up, and its
 * fields are cut before that page is copied. Pages are appended in session order with their
 * overlays stamped on; links are restored and fields added once all pages are in, and form values
 * follow. OutputDocument holds the growing file and remembers which source page became which
 * written page. The finished bytes are parsed again and their page count compared before they are
 * returned.
 */
#include "cvn/pdf/export_bytes.h"

#include "cvn/pdf/content_lines.h"
#include "cvn/pdf/flatten_widgets.h"
#include "cvn/pdf/foreign_copy.h"
#include "cvn/pdf/form_nesting.h"
#include "cvn/pdf/form_values.h"
#include "cvn/pdf/library_failure.h"
#include "cvn/pdf/marker.h"
#include "cvn/pdf/overlay_pdf.h"
#include "cvn/pdf/page_links.h"
#include "cvn/pdf/pdf_bytes.h"
#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/read_source.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <set>

namespace cvn::pdf {
namespace {

const QString NO_PAGE = QStringLiteral("Add or select at least one page.");
const QString VERIFICATION_FAILED = QStringLiteral("PDF verification failed.");

// An absent `ids` selects all pages, while an empty set, or one with only unknown ids, selects
// none and throws.
QList<Page> pages_to_write(const PdfSession& session, const std::optional<QSet<QString>>& ids)
{
    QList<Page> pages;
    for (const Page& page : session.pages) {
        if (!ids || ids->contains(page.id))
            pages.append(page);
    }
    if (pages.isEmpty())
        throw ValueError(NO_PAGE);
    return pages;
}

// One parse per source, with its fields cut to the pages written from it.
struct SourceCopy {
    ParsedSource parsed;
    // Indexed by Page::index, so the list keeps the source's full page order even when only some
    // pages are written.
    std::vector<QPDFPageObjectHelper> pages;
    // The "doc_<source id>" field above this source's remaining fields, or null when it has none
    // to add.
    QPDFObjectHandle nest;
};

class OutputDocument {
public:
    OutputDocument()
    {
        pdf_.setSuppressWarnings(true);
        pdf_.emptyPDF();
    }

    QPDF& pdf() { return pdf_; }

    void append(SourceCopy& source, const Page& page)
    {
        QPDFPageObjectHelper from = source.pages.at(size_t(page.index));
        // addPage copies a page that belongs to another document, so the written page is fetched
        // back from the end of the output. Setting /Rotate on that copy leaves the source page as
        // it was read.
        QPDFPageDocumentHelper(pdf_).addPage(from, false);
        QPDFPageObjectHelper written = QPDFPageDocumentHelper(pdf_).getAllPages().back();
        written.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.rotation));
        written_.push_back(written);
        // Pairs of source page and written page, which relink needs to find where a link's target
        // went.
        copies_.push_back({from.getObjectHandle(), written.getObjectHandle()});
    }

    QPDFPageObjectHelper last() { return written_.back(); }

    // Once every page is in: links between them hold again.
    void relink() { relink_pages(copies_); }

    // The nested fields of each source, reached again through the copies the
    // page copy already made, and the form's shared entries.
    void add_fields(SourceCopy& source)
    {
        if (source.nest.isNull())
            return;
        QPDFObjectHandle form = form_dictionary();
        // copyForeignObject remembers what it has copied from a document, so the nest's kids
        // resolve to the widgets already on the written pages instead of second copies.
        form.getKey("/Fields").appendItem(pdf_.copyForeignObject(source.nest));
        QPDFObjectHandle source_form = source.parsed.pdf->getRoot().getKey("/AcroForm");
        // The form has room for one default appearance, so the first source with a string /DA
        // supplies it. The string is built anew because copyForeignObject takes only indirect
        // objects.
        if (!form.hasKey("/DA") && source_form.getKey("/DA").isString())
            form.replaceKey("/DA", QPDFObjectHandle::newString(source_form.getKey("/DA").getStringValue()));
        QPDFObjectHandle resources = source_form.getKey("/DR");
        if (resources.isDictionary())
            merge_fonts(resources.getKey("/Font"));
        // Stays false when no source contributed a field, and build then skips the value and
        // flattening steps.
        has_fields_ = true;
    }

    bool has_fields() const { return has_fields_; }

private:
    // Creates the form on first use, so an output that receives no fields gets no /AcroForm from
    // here.
    QPDFObjectHandle form_dictionary()
    {
        QPDFObjectHandle root = pdf_.getRoot();
        if (!root.getKey("/AcroForm").isDictionary())
            root.replaceKey("/AcroForm", pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Fields [] >>")));
        return root.getKey("/AcroForm");
    }

    // The first source to name a font keeps the name.
    void merge_fonts(QPDFObjectHandle fonts)
    {
        if (!fonts.isDictionary())
            return;
        QPDFObjectHandle form = form_dictionary();
        if (!form.getKey("/DR").isDictionary())
            form.replaceKey("/DR", QPDFObjectHandle::newDictionary());
        QPDFObjectHandle resources = form.getKey("/DR");
        if (!resources.getKey("/Font").isDictionary())
            resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
        QPDFObjectHandle merged = resources.getKey("/Font");
        for (const std::string& key : fonts.getKeys()) {
            // With /Helv in the first source and /Helv and /ZaDb in the second, the result holds
            // the first source's /Helv and the second's /ZaDb.
            if (!merged.hasKey(key))
                merged.replaceKey(key, copied_into(pdf_, fonts.getKey(key)));
        }
    }

    QPDF pdf_;
    std::vector<QPDFPageObjectHelper> written_;
    std::vector<PageCopy> copies_;
    bool has_fields_ = false;
};

void draw_overlays(QPDF& pdf, QPDFPageObjectHelper written, const Page& page, bool standard_fonts_only)
{
    const OverlayPage layer = overlay_pdf(page, standard_fonts_only);
    const OwnedPdf drawn = parsed_own_bytes(layer.bytes);
    stamp_page(pdf, written, *drawn, layer.origin.x(), layer.origin.y());
}

QMap<QString, QString> output_values(const PdfSession& session)
{
    QMap<QString, QString> values;
    // The prefix matches the field that nest_written_fields puts on top, and qualified names join
    // their parts with a period: field "name" of source "ab" becomes "doc_ab.name". Both arguments
    // go into one arg call, so a "%1" inside a field name is not substituted again.
    for (auto it = session.values.cbegin(); it != session.values.cend(); ++it)
        values.insert(QStringLiteral("doc_%1.%2").arg(it.key().first, it.key().second), it.value());
    return values;
}

// Every filled text, button and choice field's current value, to be written
// again so each gets a fresh appearance before flattening.
QMap<QString, QString> current_values(QPDF& pdf)
{
    QMap<QString, QString> values;
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(pdf).getFormFields()) {
        const std::string type = field.getFieldType();
        QPDFObjectHandle value = field.getValue();
        // Fields without a string or name value are left out, so their appearances stay as they
        // are. A name keeps its leading slash, as in "/Yes", which is the form set_value turns
        // back into a name.
        if ((type == "/Tx" || type == "/Btn" || type == "/Ch") && (value.isString() || value.isName()))
            values.insert(QString::fromStdString(field.getFullyQualifiedName()),
                          QString::fromStdString(value.isName() ? value.getName() : value.getUTF8Value()));
    }
    return values;
}

QByteArray build(const PdfSession& session, const QList<Page>& pages, ExportOptions options)
{
    // Collected before the main loop because a source's fields are cut when its first page comes
    // up, and the cut must know all its pages. Pages A0, B2, A3 give A {0, 3} and B {2}.
    std::map<QString, std::set<int>> written_indices;
    for (const Page& page : pages)
        written_indices[page.source].insert(page.index);

    OutputDocument output;
    // These documents stay alive until the output is written, since copied streams may still read
    // their data from the source.
    std::map<QString, SourceCopy> sources;
    // The map iterates by id; this list keeps the order of first use, which decides whose /DA and
    // fonts win.
    std::vector<QString> source_order;
    for (const Page& page : pages) {
        auto found = sources.find(page.source);
        if (found == sources.end()) {
            SourceCopy copy{read_source(session.sources.value(page.source)), {}, QPDFObjectHandle::newNull()};
            copy.pages = QPDFPageDocumentHelper(*copy.parsed.pdf).getAllPages();
            // Must come before append: the page copy takes along all that its widgets reach,
            // including the parent fields and their other kids.
            if (copy.parsed.has_fields)
                copy.nest = nest_written_fields(*copy.parsed.pdf, page.source, written_indices[page.source]);
            found = sources.emplace(page.source, std::move(copy)).first;
            source_order.push_back(page.source);
        }
        output.append(found->second, page);
        if (options.overlays && !page.overlays.isEmpty())
            draw_overlays(output.pdf(), output.last(), page, options.standard_fonts_only);
    }
    output.relink();
    for (const QString& source : source_order)
        output.add_fields(sources.at(source));

    QPDF& pdf = output.pdf();
    // The keys name fields below the "doc_" nests, so they match only after add_fields.
    if (!session.values.isEmpty() && output.has_fields())
        update_form_values(pdf, output_values(session));
    if (options.flatten_preview && output.has_fields()) {
        // Runs after the user's values are in, so the values read back here include them.
        update_form_values(pdf, current_values(pdf));
        flatten_preview_widgets(pdf);
    }
    if (session.prototype_redacted)
        set_marker(pdf);
    return written_bytes(pdf);
}

}  // namespace

QByteArray export_bytes(const PdfSession& session, const std::optional<QSet<QString>>& ids, ExportOptions options)
{
    const QList<Page> pages = pages_to_write(session, ids);
    QByteArray bytes;
    try {
        bytes = build(session, pages, options);
        // Reading the result back catches output that cannot be parsed or that lost or gained
        // pages.
        if (page_count(*parsed_own_bytes(bytes)) != pages.size())
            throw OperationError(VERIFICATION_FAILED);
    } catch (const UserError&) {
        // Rethrown unchanged to keep its own message; other standard exceptions are turned into a
        // library failure below.
        throw;
    } catch (const std::exception& error) {
        throw library_failure(error, PdfStep::building);
    }
    return bytes;
}

}  // namespace cvn::pdf
