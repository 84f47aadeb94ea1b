// One Folivo save in a process of its own, for the kill campaign to SIGKILL
// at a seeded moment. A forked copy of the runner cannot do it: the image
// conversions of an erased save wait on a thread pool the fork left behind.
//
//   reliability_folivo_save_driver vector SOURCE DESTINATION
//   reliability_folivo_save_driver erased SOURCE DESTINATION
//   reliability_folivo_save_driver cloud SOURCE BUCKET KEY
// The built-in account comes from the environment. Prints "started" once the
// session is read; exits 0 when the save succeeded, 1 when not.
#include "cvn/cloud/account_client.h"
#include "cvn/cloud/account_settings.h"
#include "cvn/pdf/save_new.h"
#include "storage/builtin/cloud_provider.h"
#include "studios/pdf_edit/save_worker.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

// The area every erased save marks on its first page.
constexpr cvn::pdf::Box ERASED_AREA{72, 680, 300, 730};

int cloud_save(const cvn::pdf::PdfSession& session, const QString& bucket, const QString& key)
{
    const auto provider = std::make_shared<cvn::CloudProvider>(
        bucket, cvn::cloud::make_account_client(cvn::cloud::AccountSettings::from_environment()));
    cvn::studios::SaveWorker worker(session, QStringLiteral("Cloud:/") + bucket + u'/' + key, std::nullopt, nullptr,
                                    [provider] { return provider; }, key);
    bool ok = false;
    QObject::connect(
        &worker, &cvn::Job::ended, &worker, [&](const cvn::JobEnd& end) { ok = end.succeeded(); },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString kind = args.value(1);
    if (!(args.size() == 4 && (kind == QLatin1String("vector") || kind == QLatin1String("erased")))
        && !(args.size() == 5 && kind == QLatin1String("cloud"))) {
        std::fprintf(stderr, "usage: reliability_folivo_save_driver vector|erased SOURCE DESTINATION\n"
                             "       reliability_folivo_save_driver cloud SOURCE BUCKET KEY\n");
        return 2;
    }
    try {
        cvn::pdf::PdfSession session;
        session.add(args[2]);
        if (kind == QLatin1String("erased"))
            session.erase_regions.append({session.pages.first().id, ERASED_AREA});
        std::printf("started\n");
        std::fflush(stdout);
        if (kind == QLatin1String("cloud"))
            return cloud_save(session, args[3], args[4]);
        cvn::pdf::save_new(session, args[3]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
