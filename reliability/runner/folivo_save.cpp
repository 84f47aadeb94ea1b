// Folivo's save worker under faults. Cloud saves into the built-in cloud on
// our S3 test server: the PUT's connection cut once or every time, 503
// SlowDown bursts of a seeded length or without end, and a stall of a
// seeded length before the answer. Local saves onto a full disk (a tmpfs of
// the runner's own, filled to a seeded room, else a file-size limit at a
// seeded byte). What must hold once the save ended:
//  - it ended once; a fault that never lifts never reads as success;
//  - a success holds exactly the bytes a plain local save writes (SHA-256),
//    at the key or under the local name, and leaves no staged copy;
//  - a cloud failure names its kept copy last ("Edited PDF retained
//    locally: "), which holds those bytes, in the one staged folder left; the
//    object is absent or whole; no upload is left open; no raw service text;
//  - a local failure leaves nothing under the name nor beside it.
#include "campaign_table.h"
#include "cvn/cloud/account_client.h"
#include "cvn/pdf/save_new.h"
#include "cvn/platform/private_temp_folder.h"
#include "storage/builtin/cloud_provider.h"
#include "studios/pdf_edit/save_worker.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/small_disk.h"
#include "support/fixtures/temp_tree.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <chrono>
#include <memory>

namespace cvn::reliability {
namespace {

using studios::SaveWorker;

// The runs share this one bucket and one object key, so save_to_cloud deletes the object before
// each save; otherwise an earlier success could stand in for a missing upload.
constexpr char BUCKET[] = "folivo";
const QString REMOTE = QStringLiteral("out/edited copy.pdf");
const QString SHOWN = QStringLiteral("Cloud:/folivo/out/edited copy.pdf");
// A fault "without end" is a count no single save is expected to use up. What is left of it must
// be cleared after the save, or it would hit the next case's PUTs.
constexpr int FOREVER = 1000;
constexpr int SAVE_LIMIT_MS = 180000;
constexpr int CLOUD_CASES = 24;
constexpr int DISK_CASES = 8;
constexpr int PAGES = 120;

// The first five are set up on the S3 server by save_to_cloud. disk_full only names a local case:
// save_to_full_disk makes that fault itself, and the cloud switch does nothing for it.
enum class Fault { dropped_once, dropped_always, slow_down_burst, slow_down_always, stall, disk_full };

// The unit of amount depends on the fault: a number of answers for a burst, milliseconds for a
// stall, bytes for a full disk. The other faults ignore it.
QString name_of(Fault fault, int amount)
{
    switch (fault) {
    case Fault::dropped_once: return QStringLiteral("PUT cut once");
    case Fault::dropped_always: return QStringLiteral("PUT cut every time");
    case Fault::slow_down_burst: return QStringLiteral("%1 × 503 SlowDown").arg(amount);
    case Fault::slow_down_always: return QStringLiteral("503 SlowDown every time");
    case Fault::stall: return QStringLiteral("a %1 ms stall").arg(amount);
    case Fault::disk_full: return QStringLiteral("a local disk full with %1 B free").arg(amount);
    }
    return {};
}

// disk_full is left out because save_to_full_disk judges a success by the bytes written, not by
// the kind of fault.
bool never_lifts(Fault fault)
{
    return fault == Fault::dropped_always || fault == Fault::slow_down_always;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened gives empty bytes, so a missing file shows up in the callers as a
// hash that does not match.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches by name across the whole private temp folder, not by save. The count speaks for one save
// only if the folders were removed just before it and no other save runs meanwhile.
QStringList staged_folders()
{
    return QDir(platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-output-*")}, QDir::Dirs | QDir::Hidden);
}

void remove_staged_folders()
{
    for (const QString& name : staged_folders())
        QDir(platform::private_temp_folder() + '/' + name).removeRecursively();
}

// One server, one session and the bytes every save of it must write.
struct Stage {
    // Fills one form field on the first page and saves the session once without any fault. Every
    // later result is compared with the hash of that file, which works only while saving the same
    // session twice gives identical bytes.
    Stage()
    {
        test::PdfBuilder builder;
        for (int page = 0; page < PAGES; ++page) {
            QPDFObjectHandle added = builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page %1").arg(page + 1));
            if (page == 0)
                builder.text_field(added, QStringLiteral("name"), {72, 600, 300, 620});
        }
        session.add(sources.make_file(QStringLiteral("source.pdf"), builder.bytes()));
        // The value is keyed by the page's source and the field's name, so the source must have
        // been added to the session first.
        session.values.insert({session.pages[0].source, QStringLiteral("name")}, QStringLiteral("Ada"));
        expected = sha256(bytes_of(pdf::save_new(session, sources.path(QStringLiteral("reference.pdf")))));
        size = QFileInfo(sources.path(QStringLiteral("reference.pdf"))).size();
    }

    // Members are destroyed in reverse order, so the session goes before the folder that holds its
    // source file.
    test::TempTree sources;
    pdf::PdfSession session;
    QByteArray expected;
    qint64 size = 0;
    test::CloudAccountServer server{test::S3Backend::own, {BUCKET}};
    test::SmallDisk disk;
};

struct Ended {
    int count = 0;
    bool ok = false;
    QString text;
};

// Runs the worker to its end and returns what it reported. Reaching the time limit is recorded as
// a crash, but the caller's checks still follow.
Ended run(SaveWorker& worker, Findings& found)
{
    Ended ended;
    // The slot runs directly in the emitting thread, because this thread sits in wait() and would
    // deliver no queued call. ended is read only after wait() has returned.
    QObject::connect(
        &worker, &SaveWorker::ended, &worker,
        [&](const JobEnd& end) {
            ++ended.count;
            ended.ok = end.succeeded();
            ended.text = worker.completed_text(end);
        },
        Qt::DirectConnection);
    worker.start();
    if (!worker.wait(SAVE_LIMIT_MS)) {
        ++found.crashes;
        found.fail(QStringLiteral("the save never ended"));
        // Waits without limit, since the slot writes into this frame's ended and the caller owns
        // the worker; returning while it still runs would leave both dangling.
        worker.wait();
    }
    // Zero is caught here as well as two or more, so a worker that stops without reporting fails
    // too.
    if (ended.count != 1)
        found.fail(QStringLiteral("ended %1 times").arg(ended.count));
    found.ending = ended.text;
    return ended;
}

bool raw_service_text(const QString& text)
{
    for (const char* raw : {"SlowDown", "<Error", "http", "503", "curl"}) {
        if (text.contains(QLatin1String(raw), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Clears what earlier cases left, sets the fault, saves, then judges the server and the temp
// folder. The fault has to be in place before the worker starts. It applies to PUTs only, so other
// requests are answered normally.
void save_to_cloud(Stage& stage, Fault fault, int amount, Findings& found)
{
    test::S3TestServer& own = *stage.server.own();
    own.clear_faults();
    own.delete_object(BUCKET, REMOTE.toStdString());
    remove_staged_folders();
    switch (fault) {
    case Fault::dropped_once: own.drop_connection({.method = "PUT"}); break;
    case Fault::dropped_always: own.drop_connection({.count = FOREVER, .method = "PUT"}); break;
    case Fault::slow_down_burst: own.fail({.count = amount, .method = "PUT"}, 503, "SlowDown"); break;
    case Fault::slow_down_always: own.fail({.count = FOREVER, .method = "PUT"}, 503, "SlowDown"); break;
    case Fault::stall: own.delay({.method = "PUT"}, std::chrono::milliseconds(amount)); break;
    case Fault::disk_full: break;
    }
    const auto provider = std::make_shared<CloudProvider>(QString::fromLatin1(BUCKET),
                                                          cloud::make_account_client(stage.server.settings()));
    SaveWorker worker(stage.session, SHOWN, std::nullopt, nullptr, [provider] { return provider; }, REMOTE);
    const Ended ended = run(worker, found);
    own.clear_faults();

    const auto object = own.object(BUCKET, REMOTE.toStdString());
    // Checked for success and failure alike: a failed save may leave no object, but never a
    // different one. Absence counts against a success only, further down.
    if (object && sha256(QByteArray::fromStdString(object->data)) != stage.expected) {
        ++found.half_written;
        found.fail(QStringLiteral("the object holds other bytes than the save"));
    }
    if (!own.unfinished_uploads().empty()) {
        found.open_uploads += int(own.unfinished_uploads().size());
        found.fail(QStringLiteral("an upload left open"));
    }
    const QStringList staged = staged_folders();
    if (ended.ok) {
        if (ended.text != SHOWN)
            found.fail(QStringLiteral("a success reported ") + ended.text);
        if (!object)
            found.fail(QStringLiteral("a success without the object"));
        if (never_lifts(fault))
            found.fail(QStringLiteral("a fault that never lifts read as success"));
        if (!staged.isEmpty()) {
            found.part_files += int(staged.size());
            found.fail(QStringLiteral("a staged copy outlived its upload"));
        }
    } else {
        // The path is whatever follows the last note, up to the end of the text. A position of -1
        // means no note, and 0 a note with no reason before it; both are failures. Text added
        // after the path would make it unreadable and fail the hash check.
        const QString note = QString::fromLatin1(SaveWorker::KEPT_NOTE);
        const qsizetype at = ended.text.lastIndexOf(note);
        const QString kept = at < 0 ? QString() : ended.text.mid(at + note.size());
        if (at <= 0)
            found.fail(QStringLiteral("a failure without its reason and kept copy: ") + ended.text);
        else if (sha256(bytes_of(kept)) != stage.expected)
            found.fail(QStringLiteral("the kept copy is not the save: ") + kept);
        // None would mean that no copy was kept, two that an extra one was left behind.
        if (staged.size() != 1)
            found.fail(QStringLiteral("%1 staged folders after a failure").arg(staged.size()));
        if (raw_service_text(ended.text))
            found.fail(QStringLiteral("raw service text: ") + ended.text);
    }
    remove_staged_folders();
}

// Without a mounted small disk, the save goes to a temporary folder under a file-size limit of the
// same number of bytes.
void save_to_full_disk(Stage& stage, qint64 room, Findings& found)
{
    test::TempTree fallback;
    const QString folder = stage.disk.mounted() ? stage.disk.path() : fallback.path();
    const QString destination = folder + QStringLiteral("/edited.pdf");
    QFile::remove(destination);
    Ended ended;
    {
        // The void pointer lets either kind of fault be held by one variable. The worker is
        // declared after it and so destroyed first; the fault lasts for the whole save and is
        // lifted at the end of this block, before the checks.
        std::shared_ptr<void> fault = stage.disk.mounted()
            ? stage.disk.fill_leaving(room)
            : std::static_pointer_cast<void>(std::make_shared<test::FileSizeLimit>(rlim_t(room)));
        SaveWorker worker(stage.session, destination);
        ended = run(worker, found);
    }
    // The list includes the destination itself: a success must show exactly that one file, a
    // failure none. A failed save that leaves its file therefore counts both as half written and
    // as a leftover.
    const QStringList beside = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (ended.ok) {
        if (sha256(bytes_of(destination)) != stage.expected) {
            ++found.half_written;
            found.fail(QStringLiteral("a success with other bytes than the save"));
        }
        if (beside != QStringList{QStringLiteral("edited.pdf")})
            found.fail(QStringLiteral("left beside it: ") + beside.join(u", "));
    } else {
        if (ended.text.trimmed().isEmpty())
            found.fail(QStringLiteral("a failure without a message"));
        if (QFileInfo::exists(destination)) {
            ++found.half_written;
            found.fail(QStringLiteral("a failed save left its file"));
        }
        if (!beside.isEmpty()) {
            found.part_files += int(beside.size());
            found.fail(QStringLiteral("left behind: ") + beside.join(u", "));
        }
    }
    QFile::remove(destination);
}

}  // namespace

// All random draws happen while the list is built, so a case's fault does not depend on which
// cases run. An added or removed draw shifts every later one. The cases share one Stage, which
// lives as long as any of them holds it.
Campaign folivo_save_campaign()
{
    return {QStringLiteral("folivo_save"), QStringLiteral("Folivo save worker"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<Stage>();
                std::vector<Case> cases;
                const Fault cloud_faults[] = {Fault::dropped_once, Fault::dropped_always, Fault::slow_down_burst,
                                              Fault::slow_down_always, Fault::stall};
                for (int index = 0; index < CLOUD_CASES; ++index) {
                    const Fault fault = cloud_faults[random.bounded(int(std::size(cloud_faults)))];
                    // A stall lasts 200 to 2999 ms, and a burst has 1 to 6 answers. Cut
                    // connections draw a number too, although they ignore it, so each cloud case
                    // takes two draws.
                    const int amount = fault == Fault::stall ? 200 + random.bounded(2800) : 1 + random.bounded(6);
                    cases.push_back({QStringLiteral("cloud save, ") + name_of(fault, amount),
                                     [stage, fault, amount](Findings& found) {
                                         save_to_cloud(*stage, fault, amount, found);
                                     }});
                }
                for (int index = 0; index < DISK_CASES; ++index) {
                    // The room is at least one byte short of the whole file: for a reference of
                    // 50000 bytes it is 0 to 49999.
                    const qint64 room = random.bounded(stage->size);
                    cases.push_back({QStringLiteral("local save, ") + name_of(Fault::disk_full, int(room)),
                                     [stage, room](Findings& found) { save_to_full_disk(*stage, room, found); }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
