// Folivo's saves killed: each runs in a process of its own
// (`reliability_folivo_save_driver`) that is SIGKILLed after a seeded pause
// from its start (up to the time an undisturbed save of its kind took there,
// measured once a run; every other case late in the save, 60–110 % of it,
// where the file is written) or, for a cloud save, as its upload reaches our
// S3 test server. Vector saves (of about 4 MiB) and erased saves into a local
// folder, and cloud saves into the built-in cloud through their staged copy.
// What must hold:
//  - the real name (the local file, or the object at its key) is absent or
//    holds exactly the bytes an undisturbed save writes (SHA-256);
//  - a save that outran its kill wrote that whole, with nothing beside it;
//  - no multipart upload is left open.
// What a kill may leave beside the name (a staged sibling, an erased save's
// staged file, a cloud save's kept copy) is counted and printed.
#include "campaign_table.h"
#include "cvn/platform/private_temp_folder.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <csignal>
#include <memory>
#include <stdexcept>

namespace cvn::reliability {
namespace {

constexpr int CASES = 20;
constexpr int VECTOR_PAGES = 80;
constexpr qsizetype NOISE_BYTES = 4 * 1024 * 1024;
constexpr int ERASED_PAGES = 2;
constexpr int DRIVER_LIMIT_MS = 120000;
constexpr char BUCKET[] = "folivo";
const QString KEY = QStringLiteral("out/killed.pdf");
const QString NAME = QStringLiteral("killed.pdf");

enum class Kind { vector, erased, cloud };

QString word_of(Kind kind)
{
    switch (kind) {
    case Kind::vector: return QStringLiteral("vector");
    case Kind::erased: return QStringLiteral("erased");
    case Kind::cloud: return QStringLiteral("cloud");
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

// Eighty "Page n" pages and one of seeded noise in a comment, which no
// compression shrinks, so that writing the file takes a while.
QByteArray vector_source()
{
    test::PdfBuilder builder;
    for (int page = 0; page < VECTOR_PAGES; ++page)
        builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Page %1").arg(page + 1));
    QByteArray noise;
    QRandomGenerator bytes(VECTOR_PAGES);
    while (noise.size() < NOISE_BYTES)
        noise += "% " + QByteArray::number(bytes.generate64(), 16) + '\n';
    QPDFObjectHandle last = builder.add_page();
    last.replaceKey("/Contents", QPDFObjectHandle::newStream(&builder.pdf(), noise.toStdString()));
    return builder.bytes();
}

// How one run of the driver went.
struct DriverRun {
    bool killed = false;
    int ms = 0;  // from its start to its end
};

// The sources, the bytes an undisturbed save of each kind writes and how
// long it took in the driver; one server for the cloud saves.
class Stage {
public:
    Stage()
    {
        vector_pdf_ = sources_.make_file(QStringLiteral("vector.pdf"), vector_source());
        erased_pdf_ = sources_.make_file(QStringLiteral("erased.pdf"), test::simple_pdf(ERASED_PAGES));
        for (const Kind kind : {Kind::vector, Kind::erased, Kind::cloud}) {
            const test::TempTree out;
            const DriverRun run = drive(kind, out.path(NAME), -1, false);
            const QByteArray written = kind == Kind::cloud
                                           ? server_.get(QString::fromLatin1(BUCKET), KEY)
                                           : bytes_of(out.path(NAME));
            if (run.killed || written.isEmpty())
                throw std::runtime_error("an undisturbed save in the driver failed");
            expected_[int(kind)] = sha256(written);
            ms_[int(kind)] = run.ms;
            server_.own()->delete_object(BUCKET, KEY.toStdString());
        }
        remove_output_folders();
    }

    int latest_ms(Kind kind) const { return std::max(1, ms_[int(kind)]); }
    const QByteArray& expected(Kind kind) const { return expected_[int(kind)]; }
    test::S3TestServer& own() const { return *server_.own(); }

    // Runs one save in the driver; killed `pause_ms` after it started (none
    // when negative) or, with `at_upload`, as its first PUT reaches the server.
    DriverRun drive(Kind kind, const QString& destination, int pause_ms, bool at_upload) const
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/reliability_folivo_save_driver"));
        const QString source = kind == Kind::vector || kind == Kind::cloud ? vector_pdf_ : erased_pdf_;
        child.setArguments(kind == Kind::cloud ? QStringList{word_of(kind), source, QString::fromLatin1(BUCKET), KEY}
                                               : QStringList{word_of(kind), source, destination});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (at_upload)
            own().before({.count = 1000, .method = "PUT"}, [&child] { ::kill(pid_t(child.processId()), SIGKILL); });
        child.start();
        if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
            throw std::runtime_error("cannot start the Folivo save driver");
        QElapsedTimer clock;
        clock.start();
        DriverRun run;
        // waitForFinished() is false for a process that has already ended too.
        const auto running = [&] { return child.state() != QProcess::NotRunning; };
        if (pause_ms >= 0 && running() && !child.waitForFinished(pause_ms) && running())
            ::kill(pid_t(child.processId()), SIGKILL);
        if (running() && !child.waitForFinished(DRIVER_LIMIT_MS)) {
            child.kill();
            child.waitForFinished(-1);
            own().clear_faults();
            throw std::runtime_error("the Folivo save driver did not end");
        }
        own().clear_faults();
        run.ms = int(clock.elapsed());
        run.killed = child.exitStatus() == QProcess::CrashExit;
        if (!run.killed && child.exitCode() != 0)
            throw std::runtime_error("a save in the driver failed on its own");
        return run;
    }

private:
    test::TempTree sources_;
    QString vector_pdf_;
    QString erased_pdf_;
    QByteArray expected_[3];
    int ms_[3] = {};
    test::CloudAccountServer server_{test::S3Backend::own, {BUCKET}};
};

void kill_save(const Stage& stage, Kind kind, int pause_ms, bool at_upload, Findings& found)
{
    test::TempTree out;
    const QString destination = out.path(NAME);
    stage.own().delete_object(BUCKET, KEY.toStdString());
    remove_output_folders();

    DriverRun run;
    try {
        run = stage.drive(kind, destination, pause_ms, at_upload);
    } catch (const std::exception& error) {
        ++found.crashes;
        found.fail(QString::fromUtf8(error.what()));
        return;
    }
    found.ending = run.killed ? QStringLiteral("killed") : QStringLiteral("finished before the kill");

    if (kind == Kind::cloud) {
        const auto object = stage.own().object(BUCKET, KEY.toStdString());
        if (object && sha256(QByteArray::fromStdString(object->data)) != stage.expected(kind)) {
            ++found.half_written;
            found.fail(QStringLiteral("the object holds other bytes than the save"));
        }
        if (!run.killed && !object)
            found.fail(QStringLiteral("a save that was not killed left no object"));
        if (const auto open = stage.own().unfinished_uploads(); !open.empty()) {
            found.open_uploads += int(open.size());
            found.fail(QStringLiteral("an upload left open"));
        }
        found.figure = QStringLiteral("%1, %2 kept copies").arg(found.ending).arg(output_folders().size());
        remove_output_folders();
        return;
    }
    if (QFileInfo::exists(destination) && sha256(bytes_of(destination)) != stage.expected(kind)) {
        ++found.half_written;
        found.fail(QStringLiteral("a partial file under the real name"));
    }
    if (!run.killed && !QFileInfo::exists(destination))
        found.fail(QStringLiteral("a save that was not killed left no file"));
    QStringList beside = QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    beside.removeAll(NAME);
    if (!run.killed && !beside.isEmpty())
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
                    const int latest = stage->latest_ms(kind);
                    const int pause = index % 2 == 0 ? random.bounded(latest)
                                                     : latest * 3 / 5 + random.bounded(latest / 2 + 1);
                    const QString moment = at_upload ? QStringLiteral("as the upload reaches the server")
                                                     : QStringLiteral("after %1 ms").arg(pause);
                    cases.push_back({word_of(kind) + QStringLiteral(" save, killed ") + moment,
                                     [stage, kind, pause, at_upload](Findings& found) {
                                         kill_save(*stage, kind, at_upload ? -1 : pause, at_upload, found);
                                     }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
