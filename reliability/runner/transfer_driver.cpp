// One transfer in a process of its own, for the kill campaign to SIGKILL at a
// seeded moment. The built-in cloud account comes from the environment the
// runner hands down; its in-flight journal is the runner's too.
//
//   reliability_transfer_driver FROM TO OPERATION ITEM IS_DIR SOURCE TARGET
//   (FROM, TO: local or cloud; OPERATION: copy or move; IS_DIR: 0 or 1)
// Prints "started" as the job starts; exits 0 when it succeeded, 1 when not.
#include "cvn/cloud/account_settings.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/transfer_recorder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8) {
        std::fprintf(stderr, "usage: reliability_transfer_driver FROM TO OPERATION ITEM IS_DIR SOURCE TARGET\n");
        return 2;
    }
    using cvn::test::TransferSide;
    const auto side = [](const QString& name) { return name == "cloud" ? TransferSide::cloud : TransferSide::local; };
    const cvn::cloud::AccountSettings account = cvn::cloud::AccountSettings::from_environment();
    cvn::TransferWorker worker(cvn::test::side_provider(side(args[1]), account),
                               cvn::test::side_provider(side(args[2]), account),
                               {cvn::test::transfer_item(args[4], args[5] == "1")}, args[6], args[7],
                               args[3] == "move" ? cvn::TransferOperation::cut : cvn::TransferOperation::copy);
    cvn::test::TransferRecorder recorded(worker);
    std::printf("started\n");
    std::fflush(stdout);
    if (!recorded.run(600000))
        return 1;
    std::printf("%s\n", qPrintable(recorded.end.succeeded() ? QStringLiteral("succeeded") : recorded.end.message()));
    return recorded.end.succeeded() ? 0 : 1;
}
