// The opener on its own: a local file opened in place, one cloud open at a
// time with its download on the progress panel, and what each end of a cloud
// open tells the user.
#include "window/open/item_opener.h"

#include "cvn/errors.h"
#include "cvn/ui/elided_path_label.h"
#include "storage/local/local_provider.h"
#include "storage/provider_factory.h"
#include "support/fakes/blocking_gate.h"
#include "support/fakes/fake_prompts.h"
#include "support/fixtures/named_connection.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/progress/operation_progress_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <memory>

using cvn::ui::StatusKind;

namespace {

using Status = std::pair<QString, StatusKind>;

const cvn::Location CLOUD("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, "cloud-user");

// Every download's provider waits at the gate; then it is a local one (so a
// cancel ends the download), fails to build, or comes from `cloud` when given.
struct Opener {
    // Members are initialised in the order they are declared, not in the order written here. The
    // tree and the gate must therefore stand before the providers that read them, and the labels,
    // bar and button before the panel that takes their addresses. The builder captures its values
    // by copy, because it runs on a worker while the test goes on.
    explicit Opener(bool provider_fails = false, cvn::ProviderFactory::Builder cloud = {})
        : providers({}, {},
                    [gate = gate, provider_fails, root = tree.path(), cloud = std::move(cloud)](
                        const cvn::Location& location) -> std::unique_ptr<cvn::StorageProvider> {
                        // Blocks until the test releases the gate. It comes before the choice of
                        // provider, so a failing, local or given provider is held back alike and a
                        // test can look at the running state first.
                        gate->pass();
                        if (cloud)
                            return cloud(location);
                        if (provider_fails)
                            throw cvn::OperationError(QStringLiteral("Service unreachable"));
                        return std::make_unique<cvn::LocalProvider>(root);
                    }),
          panel({&operation_label, &eta_label, &bar, &cancel}, {}),
          opener(
              providers,
              [this](const QUrl& url) {
                  // The URL is noted before the answer is given, so a test also sees which file
                  // was tried when no application takes it.
                  opened.append(url);
                  return url_opens;
              },
              [](const QString&) { return qint64(-1); },
              {.show_status = [this](const QString& text, StatusKind kind) { statuses.append({text, kind}); },
               .prompts = [this]() -> cvn::ui::Prompts& { return prompts; },
               .panel = [this]() -> cvn::OperationProgressPanel& { return panel; },
               // No location here is a named connection: nothing is offered for editing.
               .connection_access = [](const cvn::Location&) { return cvn::NamedConnectionAccess(); },
               .watch_edit = [this](const cvn::EditOpening& opening) { watched.append(opening.local); },
               .status_tool_tip = [](const QString&) {}})
    {
    }

    // A test that stopped half-way still lets its downloads end.
    ~Opener()
    {
        // The release has to come before the wait, or a worker still held at the gate would use up
        // the whole 30 seconds. Both happen while the members are alive, since the opener's
        // callbacks reach them through this.
        gate->release();
        static_cast<void>(downloads_ended());
    }

    // Keeps the event loop running until the opener holds no worker. It is true at once when there
    // is none, and false when 30 seconds were not enough.
    bool downloads_ended() { return QTest::qWaitFor([&] { return opener.workers().isEmpty(); }, 30000); }

    cvn::test::TempTree tree;
    // Shared with the builder's copy, so the gate lives as long as either of them needs it.
    std::shared_ptr<cvn::test::BlockingGate> gate = cvn::test::BlockingGate::create();
    const cvn::ProviderFactory providers;
    cvn::ui::ElidedPathLabel operation_label;
    QLabel eta_label;
    QProgressBar bar;
    QPushButton cancel;
    cvn::OperationProgressPanel panel;
    cvn::test::FakePrompts prompts;
    QList<QUrl> opened;
    // Read at each call, so a test may set it after construction, as long as it does so before the
    // open.
    bool url_opens = true;
    QList<Status> statuses;
    QStringList watched;
    // Declared last and so destroyed first: the factory, panel, prompts and lists its callbacks
    // use are still there when it goes.
    cvn::ItemOpener opener;
};

}  // namespace

class TestItemOpener : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_local_file_opens_in_place_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("url_opens");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QList<Status>>("statuses");
        QTest::newRow("a file below the root") << "docs/a.txt" << true << "/home/ann/docs/a.txt" << QList<Status>{};
        // The URL is still expected, because the opener learns only from the refused call that no
        // application fits.
        QTest::newRow("no application for it")
            << "a.txt" << false << "/home/ann/a.txt"
            << QList<Status>{{"No application could open a.txt.", StatusKind::failure}};
        // Joined to the root this would be /home/bob/a.txt. The empty third column means that no
        // URL may be opened at all.
        QTest::newRow("a path that leaves the root")
            << "../bob/a.txt" << true << "" << QList<Status>{{"Path escapes local root", StatusKind::failure}};
        QTest::newRow("a drive-qualified path")
            << "C:/a.txt" << true << "" << QList<Status>{{"Path escapes local root", StatusKind::failure}};
    }

    void a_local_file_opens_in_place()
    {
        QFETCH(QString, path);
        QFETCH(bool, url_opens);
        QFETCH(QString, opened);
        QFETCH(QList<Status>, statuses);
        Opener fixture;
        fixture.url_opens = url_opens;
        // A trailing "/" on the root changes nothing.
        fixture.opener.open_local(cvn::Location("manual:ann", "Ann", cvn::LOCAL_BACKEND, "/home/ann/"), path, "a.txt");
        QCOMPARE(fixture.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl::fromLocalFile(opened)});
        // The whole list is compared, so a local open that succeeds must stay silent.
        QCOMPARE(fixture.statuses, statuses);
        QVERIFY(fixture.opener.workers().isEmpty());
    }

    void one_cloud_open_runs_at_a_time_and_a_failure_is_boxed()
    {
        Opener fixture(true);
        fixture.opener.open_cloud(CLOUD, "bkt/a.txt", "a.txt");
        // The gate is still closed, so this status and the panel's state are set by the call
        // itself and not by any progress of the download.
        QCOMPARE(fixture.statuses.last(), Status("Downloading a.txt for preview…", StatusKind::success));
        QCOMPARE(fixture.operation_label.full_text(), QStringLiteral("Downloading a.txt"));
        QVERIFY(!fixture.cancel.isHidden());
        cvn::OpenCloudFileWorker* active = fixture.opener.active();
        QVERIFY(active);

        fixture.opener.open_cloud(CLOUD, "bkt/b.txt", "b.txt");
        QCOMPARE(fixture.statuses.last(),
                 Status("A cloud file is already downloading. Cancel it or wait for it to finish.", StatusKind::warning));
        // A Studio's download is held too, but is not the open the panes wait for.
        fixture.opener.start_download(CLOUD, "bkt/c.txt", "c.txt")->start();
        // The workers are those of a.txt and c.txt: the refused open of b.txt has added none.
        QCOMPARE(fixture.opener.workers().size(), 2);
        QCOMPARE(fixture.opener.active(), active);

        fixture.gate->release();
        QVERIFY(fixture.downloads_ended());
        QVERIFY(!fixture.opener.active());
        QCOMPARE(fixture.statuses.last(), Status("Unable to open file", StatusKind::failure));
        QCOMPARE(fixture.operation_label.full_text(), QStringLiteral("Download stopped"));
        // Both held downloads meet the failing builder, yet one box is expected: the download
        // started through start_download reports nothing here.
        QCOMPARE(fixture.prompts.records().size(), 1);
        QCOMPARE(fixture.prompts.records()[0].title, QStringLiteral("Open File Error"));
        QVERIFY(!fixture.prompts.records()[0].text.isEmpty());
        QVERIFY(fixture.opened.isEmpty());
    }

    void a_connection_file_opens_as_its_preview_copy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a file there") << "docs/a.txt" << "";
        QTest::newRow("a file gone")
            << "docs/gone.txt" << "The bucket or folder was not found. Check its name, endpoint and region.";
    }

    void a_connection_file_opens_as_its_preview_copy()
    {
        QFETCH(QString, path);
        QFETCH(QString, failure);
        // Declared before the opener fixture and so destroyed after it. The builder keeps a
        // reference to this connection's factory, and the fixture's destructor first waits for the
        // downloads that use it.
        cvn::test::NamedConnection connection;
        connection.server().put_object("photos", "docs/a.txt", "text");
        const cvn::ProviderFactory& connections = connection.providers();
        Opener fixture(false, [&connections](const cvn::Location& location) { return connections.create(location); });
        // Released before the open, since nothing is checked midway: a released gate stays open
        // for providers that come later.
        fixture.gate->release();

        fixture.opener.open_cloud(connection.location(), path, "a.txt");
        QVERIFY(fixture.downloads_ended());
        if (failure.isEmpty()) {
            const QString copy = cvn::test::preview_copy_path(path, "a.txt", connection.location().id());
            QCOMPARE(fixture.opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
            QCOMPARE(fixture.statuses.last(), Status("Opened a.txt", StatusKind::success));
            QVERIFY(fixture.prompts.records().isEmpty());
            // The default access given by the fixture offers no editing, so the copy is opened
            // without being watched.
            QVERIFY(fixture.watched.isEmpty());
            return;
        }
        QVERIFY(fixture.opened.isEmpty());
        QCOMPARE(fixture.statuses.last(), Status("Unable to open file", StatusKind::failure));
        QCOMPARE(fixture.prompts.records().size(), 1);
        QCOMPARE(fixture.prompts.records()[0].title, QStringLiteral("Open File Error"));
        QCOMPARE(fixture.prompts.records()[0].text, failure);
    }

    void a_cancelled_cloud_open_opens_nothing()
    {
        Opener fixture;
        fixture.opener.open_cloud(CLOUD, "bkt/a.txt", "a.txt");
        // Clicked while the gate is closed, so the cancel surely precedes the provider. With the
        // release first, the download could end before the click and the result would depend on
        // timing.
        fixture.cancel.click();
        fixture.gate->release();
        QVERIFY(fixture.downloads_ended());
        QCOMPARE(fixture.statuses.last(), Status("Cloud download cancelled. No file was opened.", StatusKind::warning));
        // A cancel is the user's own choice, so it ends in a warning status and not in an error
        // box.
        QVERIFY(fixture.prompts.records().isEmpty());
        QVERIFY(fixture.opened.isEmpty());
    }

    void a_finished_download_opens_its_copy_data()
    {
        QTest::addColumn<bool>("url_opens");
        QTest::addColumn<Status>("status");
        QTest::newRow("an application opens it") << true << Status("Opened report.pdf", StatusKind::success);
        QTest::newRow("none can") << false << Status("No application could open report.pdf.", StatusKind::failure);
    }

    void a_finished_download_opens_its_copy()
    {
        QFETCH(bool, url_opens);
        QFETCH(Status, status);
        Opener fixture;
        fixture.url_opens = url_opens;
        // The end of a download is called directly, so no worker runs and the file need not exist.
        // No display name is passed: the "report.pdf" in the status comes from the path.
        fixture.opener.open_file_done(true, "/cache/preview/key/report.pdf", false);
        QCOMPARE(fixture.opened, QList<QUrl>{QUrl::fromLocalFile("/cache/preview/key/report.pdf")});
        QCOMPARE(fixture.statuses, QList<Status>{status});
        // A missing application is told by the status alone, unlike a failed download, which also
        // gets a box.
        QVERIFY(fixture.prompts.records().isEmpty());
    }
};

CVN_TEST_MAIN(TestItemOpener)
#include "tst_item_opener.moc"
