// One parse of a source's stored bytes, with the in-memory repairs applied.
#pragma once

#include <QByteArray>

#include <memory>

class QPDF;

namespace cvn::pdf {

// The parser reads the bytes in place, so the document keeps them alive (a
// shared copy of the session's bytes: nothing is duplicated).
struct ParsedSource {
    QByteArray bytes;
    std::unique_ptr<QPDF> pdf;
    bool signed_fields = false;  // a /Sig field with a non-empty /V
    bool has_fields = false;

    ParsedSource();
    ParsedSource(ParsedSource&&) noexcept;
    ParsedSource& operator=(ParsedSource&&) noexcept;
    ~ParsedSource();
};

}  // namespace cvn::pdf
