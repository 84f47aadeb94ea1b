// Pixory's background job: resizes and converts a list of images into one
// folder under names that never replace an existing file.
#pragma once

#include "cvn/job.h"
#include "studios/image/image_resize.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace cvn {

class ImageProcessingWorker : public Job {
    Q_OBJECT

public:
    // `sources` are absolute paths, processed in order; `output_dir` is
    // created when missing; `mode` is "Pixels" or "Percentage"; `width` and
    // `height` 0 to 50,000 (0: not given); `percentage` 1 to 1,000;
    // `output_format` "Keep original" or a key of FORMAT_SUFFIXES; `quality`
    // 1 to 100 (JPEG, WebP); `filename` the base name of the outputs.
    ImageProcessingWorker(const QStringList& sources, const QString& output_dir, const QString& mode, int width,
                          int height, int percentage, bool preserve, const QString& output_format, int quality,
                          const QString& filename, QObject* parent = nullptr);

    const QStringList& sources() const { return sources_; }
    // After a successful `ended`: the written paths in source order. Outputs
    // written before a failure stay; its message is the end's.
    const QStringList& written() const { return written_; }

Q_SIGNALS:
    // Before each source ("Processing <name>", the whole part of
    // i × 100 / n), and (100, "Complete") once every output is in place.
    void progress(int percent, const QString& text);

protected:
    // A cancel is seen between two sources.
    void work() override;

private:
    QString process(int index);
    QString output_format_of(const QString& detected, const QString& source) const;
    QString suffix_of(const QString& source) const;

    const QStringList sources_;
    const QString output_dir_;
    const QString mode_word_;
    const int width_;
    const int height_;
    const int percentage_;
    const bool preserve_;
    const QString output_format_;
    const int quality_;
    const QString filename_;
    QStringList written_;
};

}  // namespace cvn
