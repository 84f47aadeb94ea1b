// Dictionary keys in the order the file stores them.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

class QPDF;

namespace cvn::pdf {

// The object library keeps a dictionary's keys sorted, so the stored order is
// read again from the bytes, where the library says it parsed the dictionary.
// One per parsed source; it keeps what it decoded for later lookups.
class StoredKeyOrder {
public:
    // `file` is what `pdf` was parsed from.
    StoredKeyOrder(QPDF& pdf, const QByteArray& file);
    ~StoredKeyOrder();
    StoredKeyOrder(const StoredKeyOrder&) = delete;
    StoredKeyOrder& operator=(const StoredKeyOrder&) = delete;

    // The keys of `dictionary` as stored. `holder` is the indirect object
    // that holds it inline (the dictionary itself when it is indirect). Where
    // the stored text does not match the parsed keys (a repaired file, an
    // object made in memory), the library's order.
    std::vector<std::string> keys(QPDFObjectHandle dictionary, QPDFObjectHandle holder);

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::pdf
