#include "cvn/file_types.h"

#include "cvn/platform/thread_name.h"
#include "cvn/platform/type_names.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace cvn {

// Ownership of the lookup thread: the thread is detached, never joined and
// never killed, so destroying the labels object must not wait for a resolver
// that may block. Everything the thread touches lives here, shared by the
// object and the thread; the thread's reference keeps it alive until the
// thread ends. The destructor clears `owner` and sets `stopped` under `mutex`,
// and the thread publishes only under `mutex` while `owner` is set, so a
// late answer is dropped instead of reaching a destroyed object. Queued
// deliveries already posted are discarded by ~QObject.
struct detail::FileTypeQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QString> jobs;
    bool stopped = false;
    FileTypeLabels* owner = nullptr;
    const TypeResolver resolver;  // called on the thread only

    FileTypeQueue(FileTypeLabels* owner_, TypeResolver resolver_)
        : owner(owner_), resolver(std::move(resolver_))
    {
    }
};

namespace {

const QString FOLDER_LABEL = QStringLiteral("Folder");
const QString THREAD_NAME = QStringLiteral("CVN file types");

QString last_component(const QString& name)
{
    const qsizetype separator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(separator + 1);
}

QString without_trailing_blanks_and_dots(QString name)
{
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u' ' || name[end - 1] == u'.'))
        --end;
    name.truncate(end);
    return name;
}

QString resolve_label(const TypeResolver& resolver, const QString& extension)
{
    QString label;
    try {
        label = resolver(extension);
    } catch (...) {
        label.clear();
    }
    return label.isEmpty() ? fallback_type(extension, false) : label;
}

// The thread's loop: one extension at a time, in the order queued.
void serve(const std::shared_ptr<detail::FileTypeQueue>& queue)
{
    platform::name_current_thread(THREAD_NAME);
    for (;;) {
        QString extension;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stopped || !queue->jobs.empty(); });
            if (queue->stopped)
                return;
            extension = queue->jobs.front();
            queue->jobs.pop_front();
        }
        const QString label = resolve_label(queue->resolver, extension);
        std::lock_guard lock(queue->mutex);
        if (queue->stopped)
            return;
        Q_EMIT queue->owner->resolved(extension, label);
    }
}

}  // namespace

QString normalized_extension(const QString& name)
{
    const QString base = without_trailing_blanks_and_dots(last_component(name));
    if (base.startsWith(u'.') && base.count(u'.') == 1)
        return base.toCaseFolded();
    qsizetype first_counted = 0;
    while (first_counted < base.size() && base[first_counted] == u'.')
        ++first_counted;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot < first_counted)
        return {};
    return base.mid(dot).toCaseFolded();
}

QString fallback_type(const QString& name, bool is_dir)
{
    if (is_dir)
        return FOLDER_LABEL;
    const QString extension = normalized_extension(name);
    if (extension.isEmpty())
        return QStringLiteral("File");
    return extension.mid(1).toUpper() + QStringLiteral(" File");
}

FileTypeLabels::FileTypeLabels(QObject* parent) : FileTypeLabels(platform::shell_type_name, parent) {}

FileTypeLabels::FileTypeLabels(TypeResolver resolver, QObject* parent)
    : QObject(parent), queue(std::make_shared<detail::FileTypeQueue>(this, std::move(resolver)))
{
    connect(this, &FileTypeLabels::resolved, this, &FileTypeLabels::_apply, Qt::QueuedConnection);
}

FileTypeLabels::~FileTypeLabels()
{
    {
        std::lock_guard lock(queue->mutex);
        queue->stopped = true;
        queue->owner = nullptr;
        queue->jobs.clear();
    }
    queue->wake.notify_all();
}

QString FileTypeLabels::label(const QString& name, bool is_dir) const
{
    if (is_dir)
        return FOLDER_LABEL;
    const auto cached = cache.constFind(normalized_extension(name));
    return cached != cache.cend() ? *cached : fallback_type(name, false);
}

QString FileTypeLabels::request(const QString& name)
{
    const QString extension = normalized_extension(name);
    if (extension.isEmpty() || cache.contains(extension))
        return {};
    if (!asked.contains(extension)) {
        asked.insert(extension);
        _queue_lookup(extension);
    }
    return extension;
}

void FileTypeLabels::_queue_lookup(const QString& extension)
{
    {
        std::lock_guard lock(queue->mutex);
        queue->jobs.push_back(extension);
    }
    queue->wake.notify_one();
    if (thread_started)
        return;
    try {
        std::thread(serve, queue).detach();
        thread_started = true;
    } catch (const std::system_error&) {
        // No thread to be had now: the job stays queued, the rows keep their
        // fallback text, and the next lookup tries to start the thread again.
    }
}

void FileTypeLabels::_apply(const QString& extension, const QString& label)
{
    cache.insert(extension, label);
    asked.remove(extension);
    Q_EMIT label_known(extension, label);
}

}  // namespace cvn
