// Writing a document to bytes and reading bytes back as a document.
#pragma once

#include <QByteArray>

#include <memory>

class QPDF;

namespace cvn::pdf {

// One revision, compressed streams, a document id from the content: the same
// document always gives the same bytes.
QByteArray written_bytes(QPDF& pdf);

// A parsed document that holds the bytes the parser reads in place.
class OwnedPdf {
public:
    explicit OwnedPdf(const QByteArray& bytes);
    OwnedPdf(OwnedPdf&&) noexcept;
    ~OwnedPdf();
    QPDF& operator*() const { return *pdf_; }
    QPDF* operator->() const { return pdf_.get(); }

private:
    QByteArray bytes_;
    std::unique_ptr<QPDF> pdf_;
};

// A parse of bytes the program made itself (overlay pages, outputs), warnings
// silenced; objects copied from it carry their data at once.
OwnedPdf parsed_own_bytes(const QByteArray& bytes);

int page_count(QPDF& pdf);

}  // namespace cvn::pdf
