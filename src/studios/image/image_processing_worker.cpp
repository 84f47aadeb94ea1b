/*
 * Turns the sources into finished files one at a time, in list order. The output name, the format
 * word and the folder are dealt with before the first image, so a bad name or format fails with
 * nothing written. For one source, the format and new size are settled and checked first, then the
 * pixels go into a ".part" file, which is published last. An exception ends the run at that image,
 * while outputs published earlier stay.
 */
#include "studios/image/image_processing_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/system_failure.h"
#include "studios/image/image_encoding.h"
#include "studios/image/image_formats.h"
#include "studios/image/image_limits.h"
#include "studios/image/image_output_file.h"
#include "studios/image/output_names.h"
#include "studios/image/qt_image_bridge.h"
#include "studios/image/source_image.h"

#include <QFileInfo>

namespace cvn {

namespace {

constexpr char IMAGE_JOB_FAILURE[] = "Image processing failed.";
constexpr char IMAGE_JOB_CANCELLED[] = "Image processing cancelled. Completed images remain.";

vips::VImage resized(const vips::VImage& image, QSize target)
{
    // An image that keeps its size is passed on without resampling, so a pure format conversion
    // does not soften it.
    if (target == QSize(image.width(), image.height()))
        return image;
    // The two sides need their own factors because the target is in whole pixels: 1000 × 333 to
    // 100 × 33 gives 0.1 across and about 0.0991 down. Without "vscale", libvips would use the
    // first factor for both.
    return image.resize(double(target.width()) / image.width(),
                        vips::VImage::option()
                            ->set("vscale", double(target.height()) / image.height())
                            ->set("kernel", VIPS_KERNEL_LANCZOS3));
}

}  // namespace

ImageProcessingWorker::ImageProcessingWorker(const QStringList& sources, const QString& output_dir,
                                             const QString& mode, int width, int height, int percentage,
                                             bool preserve, const QString& output_format, int quality,
                                             const QString& filename, QObject* parent)
    : Job(QString::fromLatin1(IMAGE_JOB_FAILURE), parent),
      sources_(sources),
      output_dir_(output_dir),
      mode_word_(mode),
      width_(width),
      height_(height),
      percentage_(percentage),
      preserve_(preserve),
      output_format_(output_format),
      quality_(quality),
      filename_(filename.trimmed())
{
}

void ImageProcessingWorker::work()
{
    // A name with a slash would put outputs outside the chosen folder.
    if (filename_.isEmpty() || filename_.contains(u'/'))
        throw ValueError(QStringLiteral("Enter a file name without “/” for the outputs."));
    // With the word checked here, the lookup in suffix_of() finds an entry for a chosen format.
    if (output_format_ != QLatin1String(KEEP_ORIGINAL) && !FORMAT_SUFFIXES.contains(output_format_))
        throw ValueError(QStringLiteral("Unknown output format “%1”.").arg(output_format_));
    if (const int error = platform::make_folders(output_dir_); error != 0)
        throw platform::SystemFailure::on_path(error, output_dir_);
    const int count = int(sources_.size());
    for (int index = 0; index < count; ++index) {
        // Looked at before a source is begun, so a cancel lets the image in progress finish and be
        // published.
        if (is_cancelled())
            throw CancelledError(QString::fromLatin1(IMAGE_JOB_CANCELLED));
        // For three sources the whole-number division gives 0, 33 and 66; 100 is sent after the
        // loop.
        Q_EMIT progress(index * 100 / count, QStringLiteral("Processing ") + QFileInfo(sources_[index]).fileName());
        // Reached after publish() has returned, so the list holds final names and no ".part"
        // paths.
        written_.append(process(index));
    }
    Q_EMIT progress(100, QStringLiteral("Complete"));
}

QString ImageProcessingWorker::process(int index)
{
    const QString& source = sources_[index];
    const QString name = QFileInfo(source).fileName();
    SourceImage opened = open_source_image(source);
    const QString format = output_format_of(opened.format, source);
    check_writable(format, name);

    ResizeSettings settings;
    settings.mode = resize_mode(mode_word_);
    settings.width = width_;
    settings.height = height_;
    settings.percentage = percentage_;
    settings.preserve = preserve_;
    const QSize target = _resize({opened.image.width(), opened.image.height()}, settings);
    // Must stay ahead of the output file: a refused size then leaves no ".part" behind, not even
    // briefly.
    check_target_size(target, name);

    // Puts the source's file name in front of the reason, since a run covers many images and ends
    // at the first failure.
    const auto failure = [&](const QString& message) {
        return OperationError(QStringLiteral("Unable to process “%1”: %2").arg(name, message));
    };
    ImageOutputFile output(output_dir_, output_stem(filename_, index, int(sources_.size())), suffix_of(source));
    try {
        vips::VImage image = resized(opened.image, target);
        // JPEG cannot store transparency, so the image is flattened after the resize and before it
        // is written.
        if (format == u"JPEG")
            image = _flatten_for_jpeg(image);
        // Most pixels are decoded while they are written, so a damaged
        // source fails here too.
        write_image(image, format, quality_, output.fd());
    } catch (const vips::VError& error) {
        throw failure(library_message(error));
    } catch (const OperationError& error) {
        throw failure(error.message());
    }
    // Outside the try block, so a failure to move the file keeps its own message.
    return output.publish();
}

QString ImageProcessingWorker::output_format_of(const QString& detected, const QString& source) const
{
    if (output_format_ != QLatin1String(KEEP_ORIGINAL))
        return output_format_;
    // The format found in the file wins over its name; with none found, "photo.png" gives "PNG".
    return detected.isEmpty() ? QFileInfo(source).suffix().toUpper() : detected;
}

QString ImageProcessingWorker::suffix_of(const QString& source) const
{
    if (output_format_ != QLatin1String(KEEP_ORIGINAL))
        return FORMAT_SUFFIXES.value(output_format_);
    // "IMG.JPG" gives ".jpg"; a source without a suffix gives an empty string, not a lone dot.
    const QString suffix = QFileInfo(source).suffix().toLower();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

}  // namespace cvn
