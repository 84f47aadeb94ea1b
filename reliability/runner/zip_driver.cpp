// One local ZIP compress in a process of its own, for the kill campaign to
// SIGKILL at a seeded moment.
//
//   reliability_zip_driver FOLDER ARCHIVE
// Prints "started" as the job starts; exits 0 when it succeeded, 1 when not.
#include "support/fixtures/zip_runs.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: reliability_zip_driver FOLDER ARCHIVE\n");
        return 2;
    }
    cvn::ZipJob job;
    job.operation = QStringLiteral("compress");
    job.provider_type = QStringLiteral("local");
    // The whole disk, as the local location's root: the archive is beside
    // the folder's parent, not inside it.
    job.local_root = QStringLiteral("/");
    job.paths = {args[1]};
    job.destination = args[2];
    std::printf("started\n");
    std::fflush(stdout);
    const cvn::test::ZipRun run = cvn::test::run_zip_job(job);
    std::printf("%s\n", qPrintable(run.end.succeeded() ? QStringLiteral("succeeded") : run.end.message()));
    return run.end.succeeded() ? 0 : 1;
}
