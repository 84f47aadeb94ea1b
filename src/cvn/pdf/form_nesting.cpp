/*
 * Cuts a source's form down to the widgets on the written pages and hangs what remains under one
 * new top field. The widgets are collected first, then Pruning filters the /Kids of each field
 * tree that holds one of them, and last the trees listed in the form's /Fields. The source
 * document is changed in place, so this has to run before its pages are copied.
 */
#include "cvn/pdf/form_nesting.h"

#include "cvn/pdf/field_chain.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <vector>

namespace cvn::pdf {
namespace {

std::set<QPDFObjGen> widgets_on(QPDF& pdf, const std::set<int>& written)
{
    std::set<QPDFObjGen> widgets;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (const int index : written) {
        QPDFObjectHandle annotations = pages.at(size_t(index)).getObjectHandle().getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (QPDFObjectHandle annotation : annotations.aitems()) {
            // Widgets are recognised later by object id, which an inline annotation lacks.
            if (annotation.isIndirect() && annotation.getKey("/Subtype").isNameAndEquals("/Widget"))
                widgets.insert(annotation.getObjGen());
        }
    }
    return widgets;
}

// Decides, leaves first, which objects of a tree lead to a written widget and
// drops the other kids. Each object is decided once, so loops end.
class Pruning {
public:
    explicit Pruning(std::set<QPDFObjGen> widgets) : widgets_(std::move(widgets)) {}

    // Walks the tree with its own stack, visiting each node twice: first to queue its kids, then,
    // once they are decided, to filter them. With page 0 written, a field with one widget on page
    // 0 and another on page 5 keeps only the first and is itself kept. Results last across calls,
    // so a tree already decided is answered at once.
    bool keep(QPDFObjectHandle root)
    {
        struct Step {
            QPDFObjectHandle node;
            bool expanded;
        };
        std::vector<Step> pending{{root, false}};
        while (!pending.empty()) {
            Step step = pending.back();
            pending.pop_back();
            QPDFObjectHandle node = step.node;
            if (!node.isDictionary() || !node.isIndirect())
                continue;
            const QPDFObjGen id = node.getObjGen();
            QPDFObjectHandle kids = node.getKey("/Kids");
            if (!step.expanded) {
                if (decided_.count(id))
                    continue;
                decided_[id] = widgets_.count(id) > 0;  // provisional: ends loops
                // Pushed before the kids, so it is popped after all of them.
                pending.push_back({node, true});
                if (kids.isArray()) {
                    for (QPDFObjectHandle kid : kids.aitems())
                        pending.push_back({kid, false});
                }
                continue;
            }
            if (!kids.isArray())
                continue;
            QPDFObjectHandle kept = QPDFObjectHandle::newArray();
            for (QPDFObjectHandle kid : kids.aitems()) {
                // A kid that was never decided, such as one that is not a dictionary, reads as
                // false here and is dropped.
                if (kid.isIndirect() && decided_[kid.getObjGen()])
                    kept.appendItem(kid);
            }
            node.replaceKey("/Kids", kept);
            decided_[id] = decided_[id] || kept.getArrayNItems() > 0;
        }
        return root.isIndirect() && decided_[root.getObjGen()];
    }

private:
    std::set<QPDFObjGen> widgets_;
    std::map<QPDFObjGen, bool> decided_;
};

}  // namespace

QPDFObjectHandle nest_written_fields(QPDF& pdf, const QString& source_id, const std::set<int>& written)
{
    const std::set<QPDFObjGen> widgets = widgets_on(pdf, written);
    Pruning pruning(widgets);
    // Starts from the top of each widget's own chain, so trees that /Fields does not list are
    // pruned too; a copied widget would otherwise bring its siblings along through /Parent.
    for (const QPDFObjGen& widget : widgets)
        pruning.keep(field_chain(pdf.getObject(widget)).back());

    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.getKey("/Fields");
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    if (fields.isArray()) {
        for (QPDFObjectHandle field : fields.aitems()) {
            if (pruning.keep(field))
                kept.appendItem(field);
        }
    }
    if (kept.getArrayNItems() == 0)
        return QPDFObjectHandle::newNull();
    // Has to be indirect, because the kids refer back to it and copyForeignObject accepts nothing
    // else.
    QPDFObjectHandle nest = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    nest.replaceKey("/T", QPDFObjectHandle::newUnicodeString("doc_" + source_id.toStdString()));
    nest.replaceKey("/Kids", kept);
    // Fields inherit /DA through their parents, so they keep their own source's default when the
    // output form has taken another's.
    if (form.hasKey("/DA"))
        nest.replaceKey("/DA", form.getKey("/DA"));
    // Qualified names are built by climbing /Parent, so this link is what puts the prefix in front
    // of them.
    for (QPDFObjectHandle field : kept.aitems())
        field.replaceKey("/Parent", nest);
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({nest}));
    return nest;
}

}  // namespace cvn::pdf
