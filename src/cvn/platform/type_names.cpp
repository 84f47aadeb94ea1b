#include "cvn/platform/type_names.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QMimeType>

#include <mutex>

namespace cvn::platform {

namespace {
constexpr qsizetype MAX_EXTENSION_LENGTH = 255;

// Qt's MIME database is one of its process-wide objects and goes when the
// program's statics do. The file-type thread is never joined, so a lookup
// could still be running while the program exits. Lookups therefore pass a
// gate that the application object's destruction closes: it waits for the
// lookup in progress (an in-memory search) and turns away every later one.
struct LookupGate {
    std::mutex mutex;
    bool closed = false;
};

// Never destroyed: the thread may still reach it while statics go.
LookupGate& lookup_gate()
{
    static LookupGate* const gate = new LookupGate;
    return *gate;
}

void close_lookup_gate()
{
    LookupGate& gate = lookup_gate();
    const std::lock_guard lock(gate.mutex);
    gate.closed = true;
}

}  // namespace

QString shell_type_name(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > MAX_EXTENSION_LENGTH || extension.contains(QChar(0)))
        return {};
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(close_lookup_gate); });
    LookupGate& gate = lookup_gate();
    const std::lock_guard lock(gate.mutex);
    if (gate.closed)
        return {};
    // A made-up name carrying only the extension: matching by name never
    // opens a file, so no real path or content is involved.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    return type.comment().trimmed();
}

}  // namespace cvn::platform
