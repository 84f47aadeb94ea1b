// The checklist of erased outputs.
#include "cvn/pdf/flattened_checks.h"

#include "cvn/errors.h"
#include "cvn/pdf/pdf_bytes.h"
#include "cvn/pdf/render_input.h"
#include "cvn/pdf/tree_limits.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QRegularExpression>

#include <optional>
#include <set>
#include <vector>

namespace cvn::pdf {
namespace {

using namespace flattened_texts;

// Throws on the first check that does not hold, so the order of the calls decides which message is
// reported.
void require(bool holds, const QString& message)
{
    if (!holds)
        throw OperationError(message);
}

// An incremental update appends its own startxref and %%EOF, so a second one of either means a
// second revision.
bool one_revision(const QByteArray& data)
{
    static const QRegularExpression startxref(QStringLiteral("^startxref[ \\t]*$"),
                                              QRegularExpression::MultilineOption);
    // Latin-1 maps each byte to one character, so binary data cannot break the conversion.
    // Carriage returns become line feeds so that the line anchors work for either line ending.
    const QString text = QString::fromLatin1(data).replace(u'\r', u'\n');
    return text.count(startxref) == 1 && data.count("%%EOF") == 1;
}

bool holds_any(QPDFObjectHandle dictionary, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (dictionary.hasKey(key.toStdString()))
            return true;
    }
    return false;
}

// An outline dictionary passes only without keys; a lone /Count is enough to fail.
bool empty_outlines(QPDFObjectHandle catalog)
{
    if (!catalog.hasKey("/Outlines"))
        return true;
    QPDFObjectHandle outlines = catalog.getKey("/Outlines");
    return outlines.isDictionary() && outlines.getKeys().empty();
}

// The font and its descendants: each has a /BaseFont and may have a descriptor.
std::vector<QPDFObjectHandle> font_parts(QPDFObjectHandle font)
{
    std::vector<QPDFObjectHandle> parts{font};
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (descendants.isArray()) {
        for (QPDFObjectHandle descendant : descendants.aitems())
            parts.push_back(descendant);
    }
    return parts;
}

void check_font_dictionary(QPDFObjectHandle fonts)
{
    if (!fonts.isDictionary())
        return;
    for (const std::string& key : fonts.getKeys()) {
        for (QPDFObjectHandle part : font_parts(fonts.getKey(key))) {
            QPDFObjectHandle base = part.getKey("/BaseFont");
            // getName() includes the slash, so "/Helvetica" is looked up as "Helvetica". A subset
            // prefix such as "ABCDEF+" stays part of the name, and a missing /BaseFont is looked
            // up as an empty one.
            const QString name = base.isName() ? QString::fromStdString(base.getName()).mid(1) : QString();
            require(APPROVED_FONTS.contains(name), FONT);
            require(!holds_any(part.getKey("/FontDescriptor"), {"/FontFile", "/FontFile2", "/FontFile3"}), EMBEDDED);
        }
    }
}

// The page's fonts and those of the forms it draws, each resource dictionary
// once and no deeper than MAX_FIELD_DEPTH forms.
void check_fonts(QPDFObjectHandle page_resources)
{
    // Streams are marked when they are queued, so two forms that draw each other end the walk
    // instead of repeating it.
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{page_resources, 0}};
    while (!pending.empty()) {
        auto [resources, depth] = pending.back();
        pending.pop_back();
        if (!resources.isDictionary() || depth > MAX_FIELD_DEPTH)
            continue;
        check_font_dictionary(resources.getKey("/Font"));
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary())
            continue;
        for (const std::string& key : xobjects.getKeys()) {
            QPDFObjectHandle xobject = xobjects.getKey(key);
            // Images are queued as well, but without /Resources they are dropped at the dictionary
            // test above.
            if (xobject.isStream() && seen.insert(xobject.getObjGen()).second)
                pending.emplace_back(xobject.getDict().getKey("/Resources"), depth + 1);
        }
    }
}

// Looks only at the XObjects named directly in these resources, where a form fails just as a
// non-stream does.
void check_xobjects(QPDFObjectHandle resources)
{
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return;
    for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle xobject = xobjects.getKey(key);
        require(xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Image"), XOBJECT);
    }
}

// Splits at runs of line ends, so "a\r\n\r\n b " becomes "a" and "b". An empty replacement gives
// an empty list, and the output must then have no text lines.
QStringList replacement_lines(const QString& replacement)
{
    QStringList lines;
    for (const QString& line : replacement.split(QRegularExpression(QStringLiteral("[\\r\\n]+")))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

}  // namespace

// Returns true or throws, never false. The raw byte check comes first because parsing shows only
// the merged result of all revisions.
bool verify_flattened_pdf(const QByteArray& data, int page_count, const QString& replacement)
{
    require(one_revision(data), REVISIONS);
    // Declared outside the try block, and before `pages`, because the page helpers refer to
    // objects this document owns.
    std::optional<OwnedPdf> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pdf.emplace(data);
        pages = QPDFPageDocumentHelper(**pdf).getAllPages();
    } catch (const std::exception&) {
        // A file that cannot be parsed is reported the same way as one with the wrong page count.
        throw OperationError(PAGES);
    }
    require(!(*pdf)->isEncrypted() && int(pages.size()) == page_count, PAGES);
    QPDFObjectHandle catalog = (*pdf)->getRoot();
    require(!holds_any(catalog, FORBIDDEN_CATALOG_KEYS), STRUCTURES);
    require(empty_outlines(catalog), OUTLINES);
    // A loop of its own, so a forbidden key on a later page is reported before a font problem on
    // an earlier one.
    for (QPDFPageObjectHelper& page : pages)
        require(!holds_any(page.getObjectHandle(), FORBIDDEN_PAGE_KEYS), PAGE_KEYS);
    for (QPDFPageObjectHelper& page : pages) {
        // Also finds resources inherited from the page tree; false leaves a shared dictionary as
        // it is instead of copying it into the page.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        // Runs before check_xobjects, so a form with an unapproved font is reported for its font
        // first.
        check_fonts(resources);
        check_xobjects(resources);
    }
    RenderInput input(data);
    // The lines must agree in number, order and exact text.
    require(input.text_lines() == replacement_lines(replacement), TEXT);
    return true;
}

}  // namespace cvn::pdf
