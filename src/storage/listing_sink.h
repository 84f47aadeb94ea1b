// Where a listing hands over what it has found before it ends, for a caller
// that shows rows as they come: a provider that reads a folder in pages
// reports each page, then the times it learns of those rows later.
#pragma once

#include "storage/storage_provider.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace cvn {

// Times learnt for a row after it was first reported.
struct RowTimes {
    QString path;  // the row's path as it was reported
    QString created;
    QString modified;

    friend bool operator==(const RowTimes&, const RowTimes&) = default;
};

// Called on the listing's own thread, between its requests, never at once.
// The listing's result is still the whole folder in its order, with every
// time found: what the sink was told is a preview of it.
class ListingSink {
public:
    virtual ~ListingSink() = default;
    // One page's rows, in the page's own order (not the listing's); each path
    // is reported once.
    virtual void rows_found(const QList<ProviderItem>& rows) = 0;
    // Times of rows already reported; a row without an entry keeps its times.
    virtual void times_found(const QList<RowTimes>& times) = 0;
};

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::RowTimes)
