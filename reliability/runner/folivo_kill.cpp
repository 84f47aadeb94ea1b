// Folivo's saves killed: each runs in a forked child that is SIGKILLed
// after a seeded pause (up to the time an undisturbed save of its kind took,
// measured once a run) or, for a cloud save, as its upload reaches our S3
// test server. Vector saves and erased saves into a local folder, and cloud
// saves into the built-in cloud through their staged copy. What must hold:
//  - the real name (the local file, or the object at its key) is absent or
//    holds exactly the bytes an undisturbed save writes (SHA-256);
//  - no multipart upload is left open.
// What a kill may leave beside it (a staged sibling, an erased save's
// staged file, a cloud save's kept copy) is counted and printed.
#include "campaign_table.h"
#include "cvn/cloud/account_client.h"
#include "cvn/pdf/save_new.h"
#include "cvn/platform/private_temp_folder.h"
#include "storage/builtin/cloud_provider.h"
#include "studios/pdf_edit/save_worker.h"
#include "support/fixtures/child_process.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace cvn::reliability {
namespace {

using studios::SaveWorker;

constexpr int CASES = 20;
constexpr int VECTOR_PAGES = 80;
constexpr int ERASED_PAGES = 2;
constexpr char BUCKET[] = "folivo";
const QString REMOTE = QStringLiteral("out/killed.pdf");
const QString SHOWN = QStringLiteral("Cloud:/folivo/out/killed.pdf");
const QString NAME = QStringLiteral("killed.pdf");

enum class Kind { vector, erased, cloud };

QString name_of(Kind kind)
{
    switch (kind) {
    case Kind::vector: return QStringLiteral("vector save");
    case Kind::erased: return QStringLiteral("erased save");
    case Kind::cloud: return QStringLiteral("cloud save");
    }
    return {};
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList output_folders()
{
    return QDir(platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-output-*")}, QDir::Dirs | QDir::Hidden);
}

void remove_output_folders()
{
    for (const QString& name : output_folders())
        QDir(platform::private_temp_folder() + '/' + name).removeRecursively();
}

// The sessions, the bytes an undisturbed save of each writes, and how long
// it took; one server for the cloud saves.
struct Stage {
    Stage()
    {
        test::PdfBuilder vector_pdf;
        for (int page = 0; page < VECTOR_PAGES; ++page)
            vector_pdf.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page %1").arg(page + 1));
        plain.add(sources.make_file(QStringLiteral("vector.pdf"), vector_pdf.bytes()));
        erased.add(sources.make_file(QStringLiteral("erased.pdf"), test::simple_pdf(ERASED_PAGES)));
        erased.erase_regions.append({erased.pages[0].id, {72, 680, 300, 730}});

        QElapsedTimer clock;
        clock.start();
        plain_sha = sha256(bytes_of(pdf::save_new(plain, sources.path(QStringLiteral("plain-reference.pdf")))));
        plain_ms = int(clock.restart());
        erased_sha = sha256(bytes_of(pdf::save_new(erased, sources.path(QStringLiteral("erased-reference.pdf")))));
        erased_ms = int(clock.restart());
        cloud_save();
        cloud_ms = int(clock.elapsed());
        server.own()->delete_object(BUCKET, REMOTE.toStdString());
        remove_output_folders();
    }

    // The cloud save a child runs, here undisturbed.
    void cloud_save() const
    {
        const auto provider = std::make_shared<CloudProvider>(QString::fromLatin1(BUCKET),
                                                              cloud::make_account_client(server.settings()));
        SaveWorker worker(plain, SHOWN, std::nullopt, nullptr, [provider] { return provider; }, REMOTE);
        worker.start();
        worker.wait();
    }

    int latest_ms(Kind kind) const
    {
        return std::max(1, kind == Kind::vector ? plain_ms : kind == Kind::erased ? erased_ms : cloud_ms);
    }

    test::TempTree sources;
    pdf::PdfSession plain;
    pdf::PdfSession erased;
    QByteArray plain_sha;
    QByteArray erased_sha;
    int plain_ms = 0;
    int erased_ms = 0;
    int cloud_ms = 0;
    test::CloudAccountServer server{test::S3Backend::own, {BUCKET}};
};

// Runs `work` in a child killed after `pause_ms`, or, with `at_upload`, as
// the upload's first request reaches the server. True when it was killed.
bool killed(Stage& stage, int pause_ms, bool at_upload, const std::function<void()>& work)
{
    std::atomic<pid_t> child{0};
    std::atomic_bool done{false};
    test::S3TestServer& own = *stage.server.own();
    if (at_upload)
        own.before({.count = 1000, .method = "PUT"}, [&] {
            if (const pid_t pid = child.load(); pid > 0)
                ::kill(pid, SIGKILL);
        });
    std::thread killer([&] {
        if (at_upload)
            return;
        while (child.load() == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        if (!done.load())
            ::kill(child.load(), SIGKILL);
    });
    const bool was_killed = test::killed_while(child, work);
    done.store(true);
    killer.join();
    own.clear_faults();
    return was_killed;
}

void kill_save(Stage& stage, Kind kind, int pause_ms, bool at_upload, Findings& found)
{
    test::TempTree out;
    const QString destination = out.path(NAME);
    test::S3TestServer& own = *stage.server.own();
    own.delete_object(BUCKET, REMOTE.toStdString());
    remove_output_folders();

    const bool was_killed = killed(stage, pause_ms, at_upload, [&] {
        if (kind == Kind::cloud)
            stage.cloud_save();
        else
            pdf::save_new(kind == Kind::vector ? stage.plain : stage.erased, destination);
    });
    found.ending = was_killed ? QStringLiteral("killed") : QStringLiteral("finished before the kill");

    const QByteArray& expected = kind == Kind::erased ? stage.erased_sha : stage.plain_sha;
    if (kind == Kind::cloud) {
        const auto object = own.object(BUCKET, REMOTE.toStdString());
        if (object && sha256(QByteArray::fromStdString(object->data)) != expected) {
            ++found.half_written;
            found.fail(QStringLiteral("the object holds other bytes than the save"));
        }
        if (!was_killed && !object)
            found.fail(QStringLiteral("a save that was not killed left no object"));
        if (const auto open = own.unfinished_uploads(); !open.empty()) {
            found.open_uploads += int(open.size());
            found.fail(QStringLiteral("an upload left open"));
        }
        found.figure = QStringLiteral("%1, %2 kept copies").arg(found.ending).arg(output_folders().size());
        remove_output_folders();
        return;
    }
    if (QFileInfo::exists(destination) && sha256(bytes_of(destination)) != expected) {
        ++found.half_written;
        found.fail(QStringLiteral("a partial file under the real name"));
    }
    if (!was_killed && !QFileInfo::exists(destination))
        found.fail(QStringLiteral("a save that was not killed left no file"));
    QStringList beside = QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    beside.removeAll(NAME);
    if (!was_killed && !beside.isEmpty())
        found.fail(QStringLiteral("a finished save left beside it: ") + beside.join(u", "));
    found.figure = QStringLiteral("%1, %2 left beside").arg(found.ending).arg(beside.size());
}

}  // namespace

Campaign folivo_kill_campaign()
{
    return {QStringLiteral("folivo_kill"), QStringLiteral("Folivo kill during save"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<Stage>();
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    const Kind kind = Kind(index % 3);
                    const bool at_upload = kind == Kind::cloud && random.bounded(2) == 0;
                    const int pause = random.bounded(stage->latest_ms(kind));
                    const QString moment = at_upload ? QStringLiteral("as the upload reaches the server")
                                                     : QStringLiteral("after %1 ms").arg(pause);
                    cases.push_back({name_of(kind) + QStringLiteral(", killed ") + moment,
                                     [stage, kind, pause, at_upload](Findings& found) {
                                         kill_save(*stage, kind, pause, at_upload, found);
                                     }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
