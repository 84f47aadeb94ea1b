// Measures a preview open in the window, from the double-click's open_item to
// the call of the opener with the finished copy, for a 1 KiB and a 256 MiB
// object on s3rver, against `rclone copyto` of the same objects from the same
// server.
//
//   bench_open <empty work folder> [rounds]
#include "bench_tools.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/test_environment.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using cvn::bench::compare;
using cvn::bench::fail;
using cvn::bench::report;

namespace {

constexpr char BUCKET[] = "bench";
constexpr double GOAL = 1.0;  // no slower than rclone

QTableWidgetItem* row_named(cvn::Wayfold& window, const QString& name)
{
    cvn::ui::DraggableTableWidget* table = window.table(cvn::PaneId::Right);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(cvn::ui::NAME_ROLE).toString() == name)
            return table->item(row, 0);
    }
    fail("no row " + name);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    const auto [work, rounds] = cvn::bench::work_arguments(argc, argv);

    const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {BUCKET});
    const struct {
        const char* what;
        QString name;
        qint64 size;
    } objects[] = {{"preview open of 1 KiB", QStringLiteral("small.bin"), 1024},
                   {"preview open of 256 MiB", QStringLiteral("large.bin"), qint64(256) * 1024 * 1024}};
    for (const auto& object : objects) {
        const QString local = work + u'/' + object.name;
        cvn::bench::write_random_file(local, object.size, 11);
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            fail("cannot read " + local);
        server.put(BUCKET, object.name, file.readAll());
    }
    const cvn::cloud::AccountSettings account = server.settings();
    cvn::bench::point_rclone_at(account.endpoint, account.key_id, account.app_key, work);

    QEventLoop opened;
    QString copy;
    cvn::test::WindowSetup setup;
    setup.account = server.settings();
    setup.open_url = [&](const QUrl& url) {
        copy = url.toLocalFile();
        opened.quit();
        return true;
    };
    cvn::test::TestWindow window(setup);
    window->pane(cvn::PaneId::Right).state().path = BUCKET;
    window->refresh_pane(cvn::PaneId::Right);
    if (!window.settle(60000))
        fail("the bucket was not listed");

    for (const auto& object : objects) {
        const QByteArray remote = QStringLiteral("bench:%1/%2").arg(BUCKET, object.name).toUtf8();
        const QByteArray theirs_copy = (work + QStringLiteral("/rclone-") + object.name).toUtf8();
        const cvn::bench::Comparison result = compare(
            rounds,
            [&] {
                window->open_item(cvn::PaneId::Right, row_named(*window, object.name));
                opened.exec();
                if (QFileInfo(copy).size() != object.size)
                    fail("the copy is incomplete: " + window->status_label->text());
            },
            // Every round fetches the whole object, as the open does.
            [&] { cvn::bench::run_tool({"rclone", "copyto", "--ignore-times", remote.constData(), theirs_copy.constData()}); });
        report(object.what, "open_item to opener", "rclone copyto", result, GOAL);
        // The open's thread ends after its result arrives; the next round waits for it.
        while (!window->opener().workers().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return 0;
}
