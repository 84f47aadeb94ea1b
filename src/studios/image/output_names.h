// The names Pixory gives its outputs, never those of existing files.
#pragma once

#include <QString>

namespace cvn {

// The stem of source number `index` of `count`: the base name without its
// last extension ("holiday.png" → "holiday"), with "_" and index + 1
// appended when there is more than one source.
QString output_stem(const QString& base_name, int index, int count);

struct OutputName {
    QString path;
    // 1 for "<stem><suffix>", n for "<stem>_<n><suffix>".
    int number = 1;
};

// The first of "<folder>/<stem><suffix>", "<stem>_2<suffix>", "<stem>_3<suffix>", …
// from candidate `from` on at which nothing exists (a file, a folder, a link).
OutputName _available_destination(const QString& folder, const QString& stem, const QString& suffix,
                                  int from = 1);

}  // namespace cvn
