/*
 * Renders Office files to PDF for the preview with one worker at a time. show_office_file()
 * answers from the cache or leaves a request, which _try_start() turns into a worker.
 * _preview_completed() caches and shows the result, then _preview_finished() starts whatever
 * request waited. A generation number, raised at each change of source, tells late results from
 * current ones.
 */
#include "studios/document/office_preview.h"

#include "cvn/platform/platform_texts.h"
#include "cvn/platform/system_failure.h"
#include "studios/document/office_preview_worker.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace cvn::studios {
namespace {

OfficePreviewKey read_key(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0)
        throw platform::SystemFailure::on_path(errno, absolute);
    constexpr qint64 NS_PER_SECOND = 1'000'000'000;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return {absolute, static_cast<qint64>(info.st_mtim.tv_sec) * NS_PER_SECOND + info.st_mtim.tv_nsec,
            static_cast<qint64>(info.st_size)};
}

}  // namespace

OfficePreview::OfficePreview(std::shared_ptr<const platform::OfficeConverter> converter, QObject* parent)
    : QObject(parent)
    , converter_(std::move(converter))
{
}

void OfficePreview::source_changed()
{
    // A running worker is not stopped; its result simply no longer matches.
    ++_preview_generation;
    _preview_pending.reset();
}

void OfficePreview::show_office_file(const QString& path)
{
    source_changed();
    OfficePreviewKey key;
    try {
        key = read_key(path);
    } catch (const std::exception& error) {
        Q_EMIT message_shown(QStringLiteral("Unable to preview file: ") + QString::fromUtf8(error.what()));
        return;
    }
    for (const auto& [cached_key, pdf] : _office_preview_cache) {
        if (cached_key == key) {
            Q_EMIT pdf_shown(pdf);
            return;
        }
    }
    Q_EMIT message_shown(QString::fromUtf8(platform::OFFICE_PREVIEW_RENDERING));
    _preview_pending = Request{_preview_generation, path, key};
    _try_start();
}

void OfficePreview::clear()
{
    source_changed();
    _office_preview_cache.clear();
}

void OfficePreview::_try_start()
{
    // While a worker runs the request stays pending, where a newer one overwrites it;
    // _preview_finished() comes back for it.
    if (_preview_worker || !_preview_pending)
        return;
    const Request request = *std::exchange(_preview_pending, std::nullopt);
    auto* worker = new OfficePreviewWorker(request.generation, request.path, converter_);
    worker->cache_key = request.key;
    _preview_worker = worker;
    connect(worker, &OfficePreviewWorker::ended, this,
            [this, worker](const JobEnd& end) { _preview_completed(*worker, end); });
    connect(worker, &QThread::finished, this, &OfficePreview::_preview_finished);
    worker->start();
}

void OfficePreview::_preview_completed(const OfficePreviewWorker& worker, const JobEnd& end)
{
    // A result of generation 4 arriving when 5 is current is neither shown nor cached.
    if (worker.generation != _preview_generation)
        return;
    const QByteArray& pdf = worker.pdf();
    if (!end.succeeded() || pdf.isEmpty()) {
        Q_EMIT message_shown(QString::fromUtf8(platform::OFFICE_PREVIEW_UNAVAILABLE) + QStringLiteral("\n\n")
                             + end.message());
        return;
    }
    // With three kept, a fourth pushes out the first stored; a cache hit does not renew an entry's
    // place.
    if (_office_preview_cache.size() >= CACHE_SIZE)
        _office_preview_cache.erase(_office_preview_cache.begin());
    _office_preview_cache.emplace_back(worker.cache_key, pdf);
    Q_EMIT pdf_shown(pdf);
}

void OfficePreview::_preview_finished()
{
    // The worker deletes itself later, so the pointer is cleared by hand; otherwise _try_start()
    // would still find it busy.
    _preview_worker.clear();
    _try_start();
}

}  // namespace cvn::studios
