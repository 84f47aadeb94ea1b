// The local data the listing and search benches share: empty files with
// mixed names, in one flat folder or in a tree of two levels.
#pragma once

#include <QByteArray>

namespace cvn::bench {

inline constexpr int TREE_TOP_FOLDERS = 20;
inline constexpr int TREE_SUBFOLDERS_EACH = 20;
inline constexpr int PDF_EVERY = 97;  // one name in PDF_EVERY is a hit of "*.pdf"

// `count` empty files in a new folder.
void generate_flat(const QByteArray& folder, int count);
// TREE_TOP_FOLDERS × TREE_SUBFOLDERS_EACH folders under a new `root`, the
// files spread over the lower ones so that folders and files add up to `entries`.
void generate_tree(const QByteArray& root, int entries);
// How many of generate_tree's files a search for "*.pdf" finds.
int tree_pdf_hits(int entries);

}  // namespace cvn::bench
