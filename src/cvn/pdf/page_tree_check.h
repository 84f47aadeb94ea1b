// A walk of the page tree before the parser's own page calls, which recurse
// and copy pages listed twice.
#pragma once

class QPDF;

namespace cvn::pdf {

// Fails with the damaged-page-tree message when the tree is deeper than
// MAX_PAGE_TREE_DEPTH, reaches a node twice (a loop or a page listed twice)
// or holds more than MAX_PAGES pages.
void check_page_tree(QPDF& pdf);

}  // namespace cvn::pdf
