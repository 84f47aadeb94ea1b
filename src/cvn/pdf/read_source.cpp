/*
 * Turns the bytes of a PDF into a ParsedSource whose form also reaches named widgets that /Fields
 * had left out. Encryption is refused first, and the page tree is checked before the pages are
 * listed. One FieldWalk serves both the existing /Fields and the orphans, so it holds what is
 * reached, which names are taken and whether a filled signature was met. Repairs change the parsed
 * document only, not the byte array. The result's flags are read last, since an attached orphan
 * can change them.
 */
#include "cvn/pdf/read_source.h"

#include "cvn/pdf/field_chain.h"
#include "cvn/pdf/library_failure.h"
#include "cvn/pdf/page_tree_check.h"
#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/tree_limits.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <set>
#include <vector>

namespace cvn::pdf {
namespace {

// Null and empty dictionaries, strings and arrays count as empty; a value of another kind, such as
// a number, counts as filled. FieldWalk uses this to tell a signed field from one still waiting
// for its signature.
bool non_empty(QPDFObjectHandle value)
{
    if (value.isNull())
        return false;
    if (value.isDictionary())
        return !value.getKeys().empty();
    if (value.isString())
        return !value.getStringValue().empty();
    if (value.isArray())
        return value.getArrayNItems() > 0;
    return true;
}

// The fields reached from /Fields: each object once, by identity, iteratively
// and no deeper than MAX_FIELD_DEPTH.
class FieldWalk {
public:
    // May be called once per top field: the sets carry over, so a subtree met in an earlier call
    // is not walked again.
    void walk(QPDFObjectHandle top)
    {
        // A field takes its name prefix, /FT and /V from its ancestors, so each step carries what
        // they settled and no parent has to be looked up.
        struct Step {
            QPDFObjectHandle field;
            QString parent_name;
            QPDFObjectHandle kind;
            QPDFObjectHandle value;
            int depth;
        };
        std::vector<Step> pending{{top, {}, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull(), 0}};
        while (!pending.empty()) {
            Step step = pending.back();
            pending.pop_back();
            if (!step.field.isDictionary())
                continue;
            // The top field has depth 0, so depth MAX_FIELD_DEPTH itself still passes. Direct
            // objects have no identity to remember, and this limit is what bounds them.
            if (step.depth > MAX_FIELD_DEPTH)
                throw ValueError(texts::FIELDS_TOO_DEEP);
            // A kid that points back to an ancestor ends here, which keeps a cycle from looping.
            if (step.field.isIndirect() && !reached_.insert(step.field.getObjGen()).second)
                continue;
            // A parent "a" and an own /T of "b" give "a.b"; a kid without /T, often a bare widget,
            // keeps "a" and adds no name.
            QString name = step.parent_name;
            if (step.field.hasKey("/T")) {
                const QString own = partial_name(step.field);
                name = name.isEmpty() ? own : name + u'.' + own;
                names_.insert(name);
            }
            QPDFObjectHandle kind = step.field.hasKey("/FT") ? step.field.getKey("/FT") : step.kind;
            QPDFObjectHandle value = step.field.hasKey("/V") ? step.field.getKey("/V") : step.value;
            // Judged on inherited values too: a kid without its own /V counts as signed when its
            // parent is a /Sig field with a filled one.
            if (kind.isName() && kind.getName() == "/Sig" && non_empty(value))
                signed_ = true;
            QPDFObjectHandle kids = step.field.getKey("/Kids");
            if (!kids.isArray())
                continue;
            // Pushed backwards because the stack pops the last entry first: kids 0, 1, 2 are
            // visited in that order.
            for (int i = kids.getArrayNItems() - 1; i >= 0; --i)
                pending.push_back({kids.getArrayItem(i), name, kind, value, step.depth + 1});
        }
    }

    bool reached(QPDFObjectHandle object) const
    {
        return object.isIndirect() && reached_.count(object.getObjGen()) > 0;
    }
    bool has_name(const QString& name) const { return names_.count(name) > 0; }
    bool signed_fields() const { return signed_; }

private:
    std::set<QPDFObjGen> reached_;
    std::set<QString> names_;
    bool signed_ = false;
};

// Attaches the topmost ancestor of every widget that /Fields does not reach,
// unless it is unnamed; a name that clashes with a reachable one is refused.
void attach_orphans(QPDF& pdf, QPDFObjectHandle fields, FieldWalk& walk)
{
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (QPDFObjectHandle annotation : annotations.aitems()) {
            if (!is_widget(annotation) || walk.reached(annotation))
                continue;
            QPDFObjectHandle top = field_chain(annotation).back();
            const QString name = partial_name(top);
            // The widget itself may be missing from its parent's /Kids while the top field is
            // already reachable; appending that top again would list it twice.
            if (walk.reached(top) || name.isEmpty())
                continue;
            if (walk.has_name(name))
                throw ValueError(texts::INCONSISTENT_FIELDS);
            fields.appendItem(top);
            // Walking the new tree at once marks its other widgets as reached, records its names
            // for later clash checks and notices a signature in it.
            walk.walk(top);
        }
    }
}

// The form of a file whose widgets have none: made in the document, with a
// standard font under the name widgets usually give, so the values the user
// types can be drawn.
QPDFObjectHandle made_form(QPDF& pdf)
{
    QPDFObjectHandle helvetica = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle form = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>"));
    // /DR has to define the same name /DA uses, /Helv, or the font could not be found. Size 0 in
    // /DA asks for automatic sizing.
    form.replaceKey("/DR", QPDFObjectHandle::newDictionary(
                               {{"/Font", QPDFObjectHandle::newDictionary({{"/Helv", helvetica}})}}));
    return form;
}

void parse(QPDF& pdf, const QByteArray& bytes)
{
    try {
        pdf.processMemoryFile("source", bytes.constData(), size_t(bytes.size()));
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password)
            throw ValueError(texts::ENCRYPTED);
        throw library_failure(error, PdfStep::reading);
    }
    // An encrypted file can open without asking for a password, so a parse without an error does
    // not settle the question.
    if (pdf.isEncrypted())
        throw ValueError(texts::ENCRYPTED);
}

}  // namespace

ParsedSource read_source(const QByteArray& bytes)
{
    ParsedSource source;
    source.bytes = bytes;
    source.pdf = std::make_unique<QPDF>();
    QPDF& pdf = *source.pdf;
    pdf.setSuppressWarnings(true);
    // Parses the copy held in the result, since qpdf reads from the buffer without copying it. The
    // buffer has to live as long as the QPDF object.
    parse(pdf, source.bytes);
    // qpdf resolves objects when they are first used, so damage can still surface here, after the
    // parse succeeded.
    try {
        check_page_tree(pdf);
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle form = root.getKey("/AcroForm");
        if (!form.isDictionary())
            form = made_form(pdf);
        QPDFObjectHandle fields = form.getKey("/Fields");
        if (!fields.isArray())
            fields = QPDFObjectHandle::newArray();
        FieldWalk walk;
        for (QPDFObjectHandle field : fields.aitems())
            walk.walk(field);
        // Has to follow the loop above: before it, ordinary fields would look like orphans.
        attach_orphans(pdf, fields, walk);
        // Without fields the root stays as it was, and a form made above is not attached.
        if (fields.getArrayNItems() > 0) {
            form.replaceKey("/Fields", fields);
            root.replaceKey("/AcroForm", form);
        }
        source.signed_fields = walk.signed_fields();
        source.has_fields = fields.getArrayNItems() > 0;
    } catch (const UserError&) {
        // A UserError keeps its own text; other exceptions are turned into a reading failure
        // below.
        throw;
    } catch (const std::exception& error) {
        throw library_failure(error, PdfStep::reading);
    }
    return source;
}

}  // namespace cvn::pdf
