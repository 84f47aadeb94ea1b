#include "cvn/platform/in_flight_journal.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/private_folder.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

// A journal or change file larger than this is not ours to read: it is left as it is.
constexpr qint64 MAX_JOURNAL_BYTES = 1024 * 1024;
// Past this the changes are folded into the journal, which costs a rewrite.
constexpr qint64 FOLD_CHANGES_BYTES = 64 * 1024;

std::mutex& journal_mutex()
{
    static std::mutex mutex;
    return mutex;
}

bool process_runs(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Each change is one line appended beside the journal: an append is cheap,
// while replacing the journal by a rename waits for the disk on ext4 (it
// writes the new file's data out first), a few milliseconds a time.
QString changes_path()
{
    return in_flight_journal_path() + QStringLiteral(".changes");
}

QByteArray read_capped(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(MAX_JOURNAL_BYTES);
}

qsizetype index_of(const QJsonArray& entries, const QString& id)
{
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries.at(index).toObject().value(QStringLiteral("id")).toString() == id)
            return index;
    }
    return -1;
}

// Applies one change line. Each is idempotent, so a line applied twice (after
// a kill between a fold and the truncation of the changes) does no harm; a
// line cut short by a power loss is skipped.
void apply_change(QJsonArray& entries, const QByteArray& line)
{
    const QJsonObject change = QJsonDocument::fromJson(line).object();
    const QString id = change.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    const qsizetype index = index_of(entries, id);
    const QString op = change.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("add") && index < 0) {
        entries.append(QJsonObject{{"id", id},
                                   {"pid", change.value(QStringLiteral("pid"))},
                                   {"fields", change.value(QStringLiteral("fields"))}});
    } else if (op == QLatin1String("set") && index >= 0) {
        QJsonObject entry = entries.at(index).toObject();
        entry.insert(QStringLiteral("fields"), change.value(QStringLiteral("fields")));
        entries.replace(index, entry);
    } else if (op == QLatin1String("remove") && index >= 0) {
        entries.removeAt(index);
    }
}

// The journal with every change applied.
QJsonArray read_entries()
{
    QJsonArray entries = QJsonDocument::fromJson(read_capped(in_flight_journal_path())).array();
    for (const QByteArray& line : read_capped(changes_path()).split('\n')) {
        if (!line.isEmpty())
            apply_change(entries, line);
    }
    return entries;
}

// Written beside the journal and renamed over it. No fsync: a kill keeps the
// written pages, and a power loss costs at most the journal, not user data.
bool write_entries(const QString& path, const QJsonArray& entries)
{
    const QString staged = path + QStringLiteral(".tmp");
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    return written && ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0;
}

// Folds the changes into the journal, then empties them; the caller holds the lock.
void fold_changes(int changes_fd)
{
    if (write_entries(in_flight_journal_path(), read_entries()))
        (void)::ftruncate(changes_fd, 0);
}

// The lock on the journal's sibling file, shared by readers across processes.
// The journal's folder also holds the sealing key, so it is made private.
FileDescriptor lock_journal(int operation)
{
    const QString path = in_flight_journal_path();
    try {
        make_private_folder(QFileInfo(path).absolutePath());
    } catch (const SystemFailure&) {
        return {};
    }
    FileDescriptor lock(
        ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.valid() && ::flock(lock.get(), operation) != 0)
        return {};
    return lock;
}

// Appends one change under both locks; false when it could not be written.
bool append_change(const QJsonObject& change)
{
    const std::lock_guard guard(journal_mutex());
    const FileDescriptor lock = lock_journal(LOCK_EX);
    if (!lock.valid())
        return false;
    const FileDescriptor changes(
        ::open(QFile::encodeName(changes_path()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!changes.valid())
        return false;
    // The leading newline ends a line that a power loss cut short.
    const QByteArray line = '\n' + QJsonDocument(change).toJson(QJsonDocument::Compact) + '\n';
    if (write_all(changes.get(), line.constData(), std::size_t(line.size())) != 0)
        return false;
    struct stat status{};
    if (::fstat(changes.get(), &status) == 0 && status.st_size > FOLD_CHANGES_BYTES)
        fold_changes(changes.get());
    return true;
}

QString fresh_id()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16);
}

}  // namespace

QString in_flight_journal_path()
{
    return data_folder() + QStringLiteral("/Corvane/in-flight.json");
}

QString record_in_flight(const QJsonObject& fields)
{
    const QString id = fresh_id();
    const bool recorded =
        append_change(QJsonObject{{"op", "add"}, {"id", id}, {"pid", qint64(::getpid())}, {"fields", fields}});
    return recorded ? id : QString();
}

void update_in_flight(const QString& id, const QJsonObject& fields)
{
    if (!id.isEmpty())
        append_change(QJsonObject{{"op", "set"}, {"id", id}, {"fields", fields}});
}

void forget_in_flight(const QString& id)
{
    if (!id.isEmpty())
        append_change(QJsonObject{{"op", "remove"}, {"id", id}});
}

QList<InFlightEntry> orphaned_in_flight(int limit)
{
    QJsonArray entries;
    {
        const std::lock_guard guard(journal_mutex());
        // Shared: a fold elsewhere must not fall between the two reads.
        const FileDescriptor lock = lock_journal(LOCK_SH);
        entries = read_entries();
    }
    QList<InFlightEntry> orphans;
    for (const QJsonValue& value : entries) {
        if (orphans.size() >= limit)
            break;
        const QJsonObject entry = value.toObject();
        const qint64 pid = entry.value(QStringLiteral("pid")).toInteger();
        if (!process_runs(pid))
            orphans.append({entry.value(QStringLiteral("id")).toString(), pid,
                            entry.value(QStringLiteral("fields")).toObject()});
    }
    return orphans;
}

InFlightRecord::InFlightRecord(const QJsonObject& fields)
    : id_(record_in_flight(fields))
{
}

InFlightRecord::~InFlightRecord()
{
    forget_in_flight(id_);
}

void InFlightRecord::update(const QJsonObject& fields)
{
    update_in_flight(id_, fields);
}

}  // namespace cvn::platform
