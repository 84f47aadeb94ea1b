// What identifies one rendering of an Office file: a changed file renders again.
#pragma once

#include <QString>
#include <QtGlobal>

namespace cvn::studios {

struct OfficePreviewKey {
    QString path;  // absolute
    qint64 modified_ns = 0;
    qint64 size = 0;

    bool operator==(const OfficePreviewKey&) const = default;
};

}  // namespace cvn::studios
