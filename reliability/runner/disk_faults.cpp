// Write failures on the local target at seeded offsets: a small file system
// of its own (a 24 MiB tmpfs, filled up to the chosen offset) when the runner
// may mount one, else a file-size limit on the whole process (EFBIG at the
// offset); each in local copies and downloads, onto empty targets and older
// files, copies and moves. Besides, moves across file systems (EXDEV), and
// the ZIP job's local extract and compress: the extract writing onto the
// full disk, the compress publishing its archive there, and the compress
// building it in its staging folder past the file-size limit.
#include "campaign_table.h"
#include "shiftly_stage.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/small_disk.h"
#include "transfer_stage.h"
#include "zip_stage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace cvn::reliability {
namespace {

using test::SmallDisk;
using test::TransferSide;

constexpr qint64 FILE_SIZE = 12 * MiB;
constexpr int OFFSETS = 8;

constexpr qint64 ZIP_FILE = 2 * MiB;  // four of them, random bytes: the archive is about as large

std::shared_ptr<void> file_size_limit(qint64 bytes)
{
    return std::static_pointer_cast<void>(std::make_shared<test::FileSizeLimit>(rlim_t(bytes)));
}

void zip_cases(const std::shared_ptr<TransferStage>& cloud, QRandomGenerator& random,
               const std::shared_ptr<SmallDisk>& disk, std::vector<Case>& cases)
{
    auto stage = std::make_shared<ZipStage>(cloud);
    // Every offset falls short of the four files by more than a page.
    const auto offset = [&random] { return random.bounded(4 * ZIP_FILE - 64 * 1024); };
    const auto add = [&](const QString& name, ZipCase spec) {
        spec.file_size = ZIP_FILE;
        spec.expect = Expect::failure;
        // The job's bomb test must pass for the write itself to meet the full disk.
        spec.plenty_of_room = true;
        cases.push_back({name, [stage, disk, spec](Findings& found) { stage->run(spec, found); }});
    };
    for (int i = 0; i < OFFSETS / 2; ++i) {
        for (const bool compress : {false, true}) {
            const qint64 room = offset();
            ZipCase spec{.compress = compress};
            QString how;
            if (disk->mounted()) {
                spec.local_root = disk->path();
                spec.during = [disk, room] { return disk->fill_leaving(room); };
                how = QStringLiteral("a full disk");
            } else {
                spec.during = [room] { return file_size_limit(room); };
                how = QStringLiteral("EFBIG");
            }
            add(QStringLiteral("ZIP %1 of 4 files of %2 MiB, %3 at byte %4")
                    .arg(compress ? "compress" : "extract")
                    .arg(ZIP_FILE / MiB)
                    .arg(how)
                    .arg(room),
                spec);
        }
        const qint64 limit = offset();
        add(QStringLiteral("ZIP compress of 4 files of %1 MiB, EFBIG in staging at byte %2").arg(ZIP_FILE / MiB).arg(limit),
            {.compress = true, .during = [limit] { return file_size_limit(limit); }});
    }
}

// Shiftly's PDF of about 10 MiB written into a local folder that fills up
// at a seeded byte.
void shiftly_cases(const std::shared_ptr<TransferStage>& cloud, QRandomGenerator& random,
                   const std::shared_ptr<SmallDisk>& disk, std::vector<Case>& cases)
{
    auto stage = std::make_shared<ShiftlyStage>(cloud);
    constexpr qint64 PDF_BYTES = 8 * MiB;
    for (int i = 0; i < OFFSETS / 2; ++i) {
        const qint64 room = i == 0 ? 0 : random.bounded(PDF_BYTES);
        ShiftlyCase spec{.expect = Expect::failure};
        QString how;
        if (disk->mounted()) {
            spec.local_root = disk->path();
            spec.during = [disk, room] { return disk->fill_leaving(room); };
            how = QStringLiteral("a full disk");
        } else {
            spec.during = [room] { return file_size_limit(room); };
            how = QStringLiteral("EFBIG");
        }
        cases.push_back({QStringLiteral("Shiftly PDF of about 10 MiB into a local folder, %1 at byte %2").arg(how).arg(room),
                         [stage, spec](Findings& found) { stage->run(spec, found); }});
    }
}

}  // namespace

Campaign disk_faults_campaign()
{
    return {QStringLiteral("disk"), QStringLiteral("5 disk full and write errors"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<TransferStage>();
                auto disk = std::make_shared<SmallDisk>();
                const QString how = disk->mounted() ? QStringLiteral("a full disk") : QStringLiteral("EFBIG");
                std::vector<Case> cases;
                for (const auto from : {TransferSide::local, TransferSide::cloud}) {
                    for (const auto operation : {TransferOperation::copy, TransferOperation::cut}) {
                        for (int i = 0; i < OFFSETS; ++i) {
                            const qint64 offset = i == 0 ? 0 : random.bounded(FILE_SIZE);
                            const bool replaces = i % 2 == 1;
                            TransferCase spec{.from = from, .to = TransferSide::local, .operation = operation,
                                              .size = FILE_SIZE, .replaces = replaces, .expect = Expect::failure};
                            if (disk->mounted()) {
                                spec.target_root = disk->path();
                                spec.during = [disk, offset] { return disk->fill_leaving(offset); };
                            } else {
                                spec.during = [offset] {
                                    return std::static_pointer_cast<void>(
                                        std::make_shared<test::FileSizeLimit>(rlim_t(offset)));
                                };
                            }
                            cases.push_back(
                                {QStringLiteral("%1 %2 of %3 MiB%4, %5 at byte %6")
                                     .arg(from == TransferSide::cloud ? "download" : "local",
                                          operation == TransferOperation::cut ? "move" : "copy")
                                     .arg(FILE_SIZE / MiB)
                                     .arg(replaces ? QStringLiteral(" over an older file") : QString(), how)
                                     .arg(offset),
                                 [stage, spec](Findings& found) { stage->run(spec, found); }});
                        }
                    }
                }
                // Across file systems a move cannot rename: it copies, then deletes.
                auto shm = std::make_shared<QTemporaryDir>(QStringLiteral("/dev/shm/cvn-moves-XXXXXX"));
                const bool shm_apart = shm->isValid() && !QDir::tempPath().startsWith(QLatin1String("/dev/shm"));
                for (const QString& root : {shm_apart ? shm->path() : QString(), disk->mounted() ? disk->path() : QString()}) {
                    if (root.isEmpty())
                        continue;
                    for (const int files : {0, 5}) {
                        TransferCase spec{.from = TransferSide::local, .to = TransferSide::local,
                                          .operation = TransferOperation::cut, .size = 3 * MiB, .files = files,
                                          .target_root = root};
                        cases.push_back({QStringLiteral("local move of %1 to another file system (%2)")
                                             .arg(files ? QStringLiteral("a tree") : QStringLiteral("a file"),
                                                  root == shm->path() ? QStringLiteral("/dev/shm") : how),
                                         [stage, shm, spec](Findings& found) { stage->run(spec, found); }});
                    }
                }
                zip_cases(stage, random, disk, cases);
                shiftly_cases(stage, random, disk, cases);
                return cases;
            }};
}

}  // namespace cvn::reliability
