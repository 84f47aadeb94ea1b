// The erased output: one upright page per image, nothing else.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>

namespace cvn::pdf {

// Builds the document page by page, so one page image at a time is held
// besides the compressed output.
class ImagePdf {
public:
    ImagePdf();
    ~ImagePdf();
    ImagePdf(const ImagePdf&) = delete;
    ImagePdf& operator=(const ImagePdf&) = delete;

    // A page of `size` points covered by `image` drawn over opaque white, so
    // transparency turns white (RGB, lossless, compressed now).
    void add_page(QSizeF size, const QImage& image);
    // /Title "Redacted copy", empty /Author and /Subject, the creator marker;
    // one revision, the same bytes for the same pages.
    QByteArray finish();

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::pdf
