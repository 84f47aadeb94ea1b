// Bounds on the nesting a source may use. Real documents stay far below them;
// the parser's own recursive walks overflow the stack on crafted files
// (a page tree 40,000 levels deep crashed it, 20,000 did not).
#pragma once

namespace cvn::pdf {

inline constexpr int MAX_PAGE_TREE_DEPTH = 256;
inline constexpr int MAX_PAGES = 100000;
inline constexpr int MAX_FIELD_DEPTH = 100;

}  // namespace cvn::pdf
