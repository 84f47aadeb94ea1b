/*
 * Walks the page tree depth first with its own stack, so a deep or looping tree cannot exhaust the
 * call stack, and throws at the first limit broken.
 */
#include "cvn/pdf/page_tree_check.h"

#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/tree_limits.h"

#include <qpdf/QPDF.hh>

#include <set>
#include <utility>
#include <vector>

namespace cvn::pdf {

void check_page_tree(QPDF& pdf)
{
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary())
        throw ValueError(texts::DAMAGED_PAGE_TREE);
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{root, 0}};
    int pages = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > MAX_PAGE_TREE_DEPTH)
            throw ValueError(texts::DAMAGED_PAGE_TREE);
        // Only indirect nodes have an object number to remember; direct ones are not tracked.
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
            throw ValueError(texts::DAMAGED_PAGE_TREE);
        QPDFObjectHandle kids = node.getKey("/Kids");
        // A node without a /Kids array counts as a page, whatever its /Type says.
        if (!kids.isArray()) {
            if (++pages > MAX_PAGES)
                throw ValueError(texts::DAMAGED_PAGE_TREE);
            continue;
        }
        // Pushed last to first, so that the first kid is popped first; kids that are not
        // dictionaries are skipped.
        for (int i = kids.getArrayNItems() - 1; i >= 0; --i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (kid.isDictionary())
                pending.emplace_back(kid, depth + 1);
        }
    }
}

}  // namespace cvn::pdf
