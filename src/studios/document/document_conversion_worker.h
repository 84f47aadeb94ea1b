// Shiftly's conversion job: images, text files and Office documents, in
// order, into one PDF.
#pragma once

#include "cvn/job.h"
#include "cvn/platform/office_converter.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace cvn::studios {

class DocumentConversionWorker : public Job {
    Q_OBJECT

public:
    // `sources` are absolute paths in output order; `destination` the PDF to
    // write. The Office exports go through `converter`.
    DocumentConversionWorker(QStringList sources, QString destination,
                             std::shared_ptr<const platform::OfficeConverter> converter = nullptr,
                             QObject* parent = nullptr);

    const QStringList sources;
    const QString destination;

    // One page per image: A4 (595.28 × 841.89 pt), landscape for a wide image,
    // the image centred and scaled to touch the 36 pt margin box.
    static void _image_to_pdf(const QString& source, const QString& destination);
    // The text file's lines as paragraphs under its name, flowing over A4
    // pages with 18 mm margins. Refuses a file over MAX_TEXT_SOURCE_BYTES.
    static void _text_to_pdf(const QString& source, const QString& destination);
    // One Office document exported through `converter` (the program's own
    // when null) with the application its suffix picks (office_application_for);
    // on return a non-empty PDF is at `destination`. `suffix` is lower-cased
    // with its dot.
    static void _office_to_pdf(const QString& source, const QString& destination, const QString& suffix,
                               bool preview = false, const platform::OfficeConverter* converter = nullptr);

    // Text files are read whole into pages; past this they are refused.
    static constexpr qint64 MAX_TEXT_SOURCE_BYTES = 8 * 1024 * 1024;

    // After a successful `ended`: the written PDF's path; a failure's message
    // is the end's.
    const QString& written() const { return written_; }

Q_SIGNALS:
    // Percent 0–100 and what is being done.
    void progress(int percent, const QString& text);

protected:
    // It cannot be cancelled: a cancel is never checked.
    void work() override;

private:
    // Steps 1–6; throws on any failure.
    QString _convert();

    std::shared_ptr<const platform::OfficeConverter> converter_;
    QString written_;
};

}  // namespace cvn::studios
