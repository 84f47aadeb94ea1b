// What Folivo's next click (or, for an erase, drag) on a page adds.
#pragma once

#include <QByteArray>
#include <QString>

namespace cvn::studios {

struct PendingPlacement {
    QString page_id;
    QString kind;      // "text", "date", "check", "initials", "image" or "erase"
    QByteArray image;  // the PNG of an "image"
};

}  // namespace cvn::studios
