// Measures the save-back of an edited cloud copy, from the editor's last
// write to the end of its save ("Saved to cloud") less the settle wait: the
// two polls run back to back. A save snapshots the copy, hashes it, copies
// the old version into the history folder and puts the new bytes; it is
// held against `rclone copyto` of the same bytes to an object beside it on
// the same server (over the edited object it would be a change by another
// client), for 1 MiB and 256 MiB.
//
//   bench_saveback <empty work folder> [rounds]
#include "bench_tools.h"
#include "rclone_remote.h"
#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/test_environment.h"
#include "window/progress/operation_progress_panel.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

using cvn::bench::compare;
using cvn::bench::fail;
using cvn::bench::report;

namespace {

// A save does more than one upload: the snapshot, its hash and the history copy.
constexpr double GOAL = 1.5;

// New bytes for each round, so that no save finds the copy unchanged.
QByteArray edited_bytes(qint64 size, int round)
{
    QByteArray bytes = QByteArray::number(round).rightJustified(16, '-');
    while (bytes.size() < size)
        bytes += bytes.left(size - bytes.size());
    return bytes;
}

QString last_box_text(const cvn::test::FakePrompts& prompts)
{
    return prompts.records().isEmpty() ? QString() : prompts.records().last().text;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    const auto [work, rounds] = cvn::bench::work_arguments(argc, argv, 3);
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);

    cvn::test::EditBench edits(QStringLiteral("s3"));
    cvn::test::S3TestServer& server = edits.server();
    const cvn::bench::S3Target target{"test server", server.endpoint(), server.key_id(), server.secret()};
    const QString remote = QStringLiteral("bench,region=%1:%2/%3")
                               .arg(QString::fromStdString(server.region()), cvn::test::EDIT_BUCKET,
                                    QString::fromStdString(cvn::test::EditBench::key(QString())));
    const QString ca = QStringLiteral("--ca-cert=%1").arg(QString::fromStdString(server.ca_file()));

    const struct {
        const char* what;
        QString name;
        qint64 size;
    } files[] = {{"save-back of 1 MiB", QStringLiteral("small.bin"), qint64(1) << 20},
                 {"save-back of 256 MiB", QStringLiteral("large.bin"), qint64(256) << 20}};
    for (const auto& file : files) {
        const QString copy = edits.open(file.name, edited_bytes(file.size, 0));
        if (copy.isEmpty())
            fail("cannot open the copy of " + file.name);
        const QString theirs = work + "/theirs-" + file.name;
        int round = 0;
        const auto result = compare(
            rounds,
            [&] {
                if (!cvn::test::write_in_place(copy, edited_bytes(file.size, ++round)))
                    fail("cannot write the copy");
                // The first poll sees the change, the next one finds it settled and saves.
                if (!edits.poll().isEmpty())
                    fail("a save started before the copy settled");
                if (edits.poll() != copy || !edits.last_save_ok())
                    fail("the save of " + file.name + " did not succeed: " + last_box_text(edits.prompts));
            },
            [&] {
                if (!cvn::test::write_in_place(theirs, edited_bytes(file.size, ++round)))
                    fail("cannot write rclone's file");
                cvn::bench::run_rclone(target, work, {ca, "copyto", theirs, remote + "theirs-" + file.name});
            });
        if (edits.object(file.name)->data.size() != std::size_t(file.size))
            fail("the saved object is not whole");
        report(file.what, "ours", "rclone copyto", result, GOAL);
    }
    return 0;
}
