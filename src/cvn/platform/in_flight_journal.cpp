#include "cvn/platform/in_flight_journal.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/make_folders.h"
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
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

// A journal larger than this is not ours to read: it is left as it is.
constexpr qint64 MAX_JOURNAL_BYTES = 1024 * 1024;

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

QJsonArray read_entries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(MAX_JOURNAL_BYTES)).array();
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

// Runs `change` on the journal's entries under both locks; false when the
// journal could not be locked or written.
bool change_journal(const std::function<bool(QJsonArray&)>& change)
{
    const std::lock_guard guard(journal_mutex());
    const QString path = in_flight_journal_path();
    if (make_folders(QFileInfo(path).absolutePath()) != 0)
        return false;
    const FileDescriptor lock(
        ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0)
        return false;
    QJsonArray entries = read_entries(path);
    if (!change(entries))
        return true;
    return write_entries(path, entries);
}

QString fresh_id()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16);
}

// Runs `change` on the entry of `id`, if the journal still holds it; the
// journal is written only then.
void change_entry(const QString& id, const std::function<void(QJsonArray&, qsizetype)>& change)
{
    if (id.isEmpty())
        return;
    change_journal([&](QJsonArray& entries) {
        for (qsizetype index = 0; index < entries.size(); ++index) {
            if (entries.at(index).toObject().value(QStringLiteral("id")).toString() == id) {
                change(entries, index);
                return true;
            }
        }
        return false;
    });
}

}  // namespace

QString in_flight_journal_path()
{
    return data_folder() + QStringLiteral("/Corvane/in-flight.json");
}

QString record_in_flight(const QJsonObject& fields)
{
    const QString id = fresh_id();
    const bool recorded = change_journal([&](QJsonArray& entries) {
        entries.append(QJsonObject{{"id", id}, {"pid", qint64(::getpid())}, {"fields", fields}});
        return true;
    });
    return recorded ? id : QString();
}

void update_in_flight(const QString& id, const QJsonObject& fields)
{
    change_entry(id, [&](QJsonArray& entries, qsizetype index) {
        QJsonObject entry = entries.at(index).toObject();
        entry.insert(QStringLiteral("fields"), fields);
        entries.replace(index, entry);
    });
}

void forget_in_flight(const QString& id)
{
    change_entry(id, [](QJsonArray& entries, qsizetype index) { entries.removeAt(index); });
}

QList<InFlightEntry> orphaned_in_flight(int limit)
{
    const std::lock_guard guard(journal_mutex());
    QList<InFlightEntry> orphans;
    for (const QJsonValue& value : read_entries(in_flight_journal_path())) {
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
