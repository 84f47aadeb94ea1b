// A PDF opened for rendering from bytes in memory, closed when it ends.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>

namespace cvn::pdf {

class RenderInput {
public:
    // Fails with "PDF rendering input could not be opened." when the device
    // cannot be opened; a document that does not load has no pages.
    explicit RenderInput(const QByteArray& bytes);
    ~RenderInput();
    RenderInput(const RenderInput&) = delete;
    RenderInput& operator=(const RenderInput&) = delete;

    QPdfDocument& document() { return document_; }
    // Every page's text as trimmed non-empty lines.
    QStringList text_lines();

private:
    QByteArray bytes_;
    QBuffer device_;
    QPdfDocument document_;
};

}  // namespace cvn::pdf
