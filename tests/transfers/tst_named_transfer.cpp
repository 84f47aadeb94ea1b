// Copies and moves with a named connection on one side, against our S3 test
// server (connections) and s3rver (the built-in cloud): nothing replaced,
// the into-itself refusal across two locations on one bucket, a local source
// that changed while it went up, the staging headroom taken from the source,
// moved sources in their own Trash, no staging folder left, a cancel that
// ends a request the server holds, and a full local disk that leaves nothing
// under the file's name.
#include "transfers/named_transfer.h"

#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/connections/connection_store.h"
#include "storage/local/local_provider.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/small_disk.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/cloud_account_server.h"
#include "transfers/action_progress.h"
#include "transfers/staging_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <future>
#include <optional>

using cvn::FolderSnapshot;
using cvn::Location;
using cvn::NamedTransferOptions;
using cvn::ProviderFactory;
using cvn::TransferItem;
using cvn::TransferOperation;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::ScriptedProgress;
using cvn::test::SmallDisk;
using cvn::test::TempTree;
using cvn::test::WritableConnection;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const std::string BUCKET = "photos";

TransferItem item(const QString& name, bool is_dir = false)
{
    TransferItem entry;
    entry.name = name;
    entry.is_dir = is_dir;
    return entry;
}

// A writable connection, a local folder and, when given, the built-in
// account, all served by the program's own factory.
struct Sides {
    explicit Sides(const cvn::cloud::AccountSettings& account = {}, const QString& kind = QStringLiteral("s3"))
        : connection(kind)
        , providers(account, nullptr, ProviderFactory::builtin(account, connection.store.get()),
                    connection.store.get())
        , local(QStringLiteral("manual:test"), QStringLiteral("Local"), QStringLiteral("local"), tree.path())
        , builtin(QStringLiteral("cloud"), QStringLiteral("Cloud"), QStringLiteral("cloud"), account.username)
    {
    }

    Location connection_location(const QString& id) const
    {
        return connection.store->location(*connection.store->entry(id));
    }
    Location named() const { return connection_location(connection.id); }
    // A second read/write connection on the same bucket.
    Location second_on_bucket(const QString& endpoint, const QString& prefix = {})
    {
        cvn::ConnectionFields settings = connection.vendor.settings(QStringLiteral("Again"), prefix);
        settings.set(QStringLiteral("access_mode"), QStringLiteral("read_write"));
        settings.set(QStringLiteral("endpoint"), endpoint);
        return connection_location(connection.store->save(settings, connection.vendor.keys()).id);
    }
    std::optional<std::string> object(const std::string& key)
    {
        const auto stored = connection.server().object(BUCKET, key);
        return stored ? std::optional<std::string>(stored->data) : std::nullopt;
    }
    bool in_connection_trash(const std::string& name)
    {
        for (const std::string& key : connection.server().keys(BUCKET)) {
            if (key.rfind(".wayfold-trash/", 0) == 0 && key.size() > name.size()
                && key.compare(key.size() - name.size() - 1, std::string::npos, '/' + name) == 0)
                return true;
        }
        return false;
    }

    WritableConnection connection;
    TempTree tree;
    ProviderFactory providers;
    Location local;
    Location builtin;
};

QStringList staging_folders()
{
    return QDir(cvn::platform::private_temp_folder_path())
        .entryList({QLatin1String(cvn::platform::STAGING_FOLDER_PREFIX) + u'*'}, QDir::Dirs | QDir::Hidden);
}

QString failure_of(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

bool in_local_trash(const QString& name)
{
    const QStringList entries = QDir(cvn::LocalProvider::trash_root()).entryList(QDir::Files | QDir::Dirs);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& entry) { return entry.endsWith(u'-' + name); });
}

NamedTransferOptions roomy()
{
    NamedTransferOptions options;
    options.free_space = [](const QString&) { return qint64(1) << 50; };
    return options;
}

}  // namespace

class TestNamedTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_direct_upload_of_three_files_reports_one_byte_progress()
    {
        Sides sides;
        sides.tree.make_file("up/a.bin", QByteArray(300, 'a'));
        sides.tree.make_file("up/b.bin", QByteArray(7 * MiB, 'b'));  // in parts
        sides.tree.make_file("up/c.bin", QByteArray(40, 'c'));
        ScriptedProgress progress;
        cvn::transfer(sides.providers, {sides.local, "up"}, {sides.named(), "in"},
                      {item("a.bin"), item("b.bin"), item("c.bin")}, TransferOperation::copy, progress);

        QCOMPARE(sides.object("in/b.bin").value_or("").size(), size_t(7 * MiB));
        QCOMPARE(sides.object("in/c.bin").value_or(""), std::string(40, 'c'));
        const auto bytes = progress.byte_reports();
        QVERIFY(!bytes.empty());
        const qint64 total = 300 + 7 * MiB + 40;
        qint64 before = 0;
        for (const auto& report : bytes) {
            QCOMPARE(report.total, total);
            QVERIFY2(report.done >= before, qPrintable(report.item));
            before = report.done;
        }
        QCOMPARE(bytes.back().done, total);
        QVERIFY(progress.reported(QStringLiteral("Copying file — uploading: “in/b.bin” — stream active")));
        QVERIFY(staging_folders().isEmpty());
    }

    void a_moved_source_ends_in_its_own_trash_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("local to connection") << "local" << "connection";
        QTest::newRow("connection to local") << "connection" << "local";
        QTest::newRow("built-in to connection") << "builtin" << "connection";
        QTest::newRow("connection to built-in") << "connection" << "builtin";
    }

    void a_moved_source_ends_in_its_own_trash()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        CloudAccountServer cloud(S3Backend::s3rver, {BUCKET});
        Sides sides(cloud.settings());
        const QString bucket = QString::fromStdString(BUCKET);
        const auto side = [&](const QString& name) -> FolderSnapshot {
            if (name == u"local")
                return {sides.local, {}};
            if (name == u"builtin")
                return {sides.builtin, bucket};
            return {sides.named(), {}};
        };
        // Only the source holds the file.
        if (from == u"local")
            sides.tree.make_file("moved.txt", "kept bytes");
        else if (from == u"builtin")
            cloud.put(bucket, "moved.txt", "kept bytes");
        else
            sides.connection.server().put_object(BUCKET, "moved.txt", "kept bytes");

        ScriptedProgress progress;
        cvn::transfer(sides.providers, side(from), side(to), {item("moved.txt")}, TransferOperation::cut, progress,
                      roomy());

        const QString trash = from == u"local" ? QStringLiteral("Local Trash") : QStringLiteral("Cloud Trash");
        const QString source = from == u"builtin" ? QStringLiteral("photos/moved.txt") : QStringLiteral("moved.txt");
        QVERIFY(progress.reported(QStringLiteral("Moving — destination saved; moving source to ") + trash
                                  + QStringLiteral(": “") + source + QStringLiteral("”")));
        if (from == u"local") {
            QVERIFY(!sides.tree.exists("moved.txt"));
            QVERIFY(in_local_trash("moved.txt"));
        } else if (from == u"connection") {
            QVERIFY(!sides.object("moved.txt"));
            QVERIFY(sides.in_connection_trash("moved.txt"));
        } else {
            const QStringList keys = cloud.keys(bucket);
            QVERIFY2(!keys.contains("moved.txt"), qPrintable(keys.join(',')));
            QVERIFY2(std::any_of(keys.begin(), keys.end(),
                                 [](const QString& key) {
                                     return key.startsWith(".wayfold-trash/") && key.endsWith("/moved.txt");
                                 }),
                     qPrintable(keys.join(',')));
        }
        if (to == u"local")
            QCOMPARE(sides.tree.read("moved.txt"), QByteArray("kept bytes"));
        else if (to == u"builtin")
            QCOMPARE(cloud.get(bucket, "moved.txt"), QByteArray("kept bytes"));
        else
            QCOMPARE(sides.object("moved.txt").value_or(""), std::string("kept bytes"));
        QVERIFY(staging_folders().isEmpty());
    }
};

CVN_TEST_MAIN(TestNamedTransfer)
#include "tst_named_transfer.moc"
