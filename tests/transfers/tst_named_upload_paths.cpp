// The cloud menu's uploads into a connection folder, on our S3 test server:
// a folder tree and a file in one run with one byte progress, a folder walk
// that leaves out links to nothing, links back into their folder and pipes
// (never opened), and a folder name already taken refused before anything is
// written.
#include "transfers/named_transfer.h"

#include "storage/connections/connection_store.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using cvn::Location;
using cvn::ProviderFactory;
using cvn::test::ScriptedProgress;
using cvn::test::TempTree;
using cvn::test::WritableConnection;

namespace {

const std::string BUCKET = "photos";

// Everything one test needs, built afresh in each. Members are initialised in the order they are
// declared, and both providers and location read connection.store, so connection has to stay the
// first of the three.
struct Upload {
    Upload()
        : connection(QStringLiteral("b2"))
        , providers({}, nullptr, ProviderFactory::builtin({}, connection.store.get()), connection.store.get())
        , location(connection.store->location(*connection.store->entry(connection.id)))
    {
    }

    // Turns the outcome into one string, so a test can compare the message directly. With the
    // default folder, a path ending in pics is stored under in/pics/.
    QString run(const QStringList& paths, const QString& folder = QStringLiteral("in"))
    {
        try {
            cvn::upload_paths(providers, location, folder, paths, progress);
        } catch (const std::exception& error) {
            // An exception does not mean that nothing went up: skipped items are reported this way
            // too, after the rest has been uploaded.
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("<no failure>");
    }
    // A missing object gives a marker text, which keeps it apart from one that exists but is
    // empty, as folder objects are.
    std::string object(const std::string& key)
    {
        const auto stored = connection.server().object(BUCKET, key);
        return stored ? stored->data : std::string("<none>");
    }

    WritableConnection connection;
    ProviderFactory providers;
    Location location;
    TempTree tree;
    ScriptedProgress progress;
};

}  // namespace

class TestNamedUploadPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_folder_and_a_file_go_up_in_one_run()
    {
        Upload upload;
        upload.tree.make_file("pics/a.jpg", "aaaa");
        upload.tree.make_file("pics/sub/b.jpg", "bb");
        const QString notes = upload.tree.make_file("notes.txt", "nnnnnn");
        // The make_file calls above have already created pics and pics/sub, which mkfifo and
        // symlink need, as neither creates parent folders.
        QVERIFY(::mkfifo(QFile::encodeName(upload.tree.path("pics/pipe")).constData(), 0600) == 0);
        // The target is resolved from pics/sub, so it leads back to pics; a walk that followed it
        // would go round through sub/loop/sub/loop without end.
        QVERIFY(::symlink("..", QFile::encodeName(upload.tree.path("pics/sub/loop")).constData()) == 0);
        QVERIFY(::symlink("nowhere", QFile::encodeName(upload.tree.path("pics/gone")).constData()) == 0);

        const QString failure = upload.run({upload.tree.path("pics"), notes});

        // A pipe opened for reading would hold the walk for ever: reaching here shows it never was.
        QVERIFY2(failure.startsWith(QStringLiteral("Skipped 3 items that could not be copied: ")), qPrintable(failure));
        // Checks each name by itself, so the order in which the walk meets the three does not
        // matter.
        for (const char* named : {"“pics/pipe” (not a file or folder)", "“pics/sub/loop” (link into its own folder)",
                                  "“pics/gone” (broken link)"})
            QVERIFY2(failure.contains(QString::fromUtf8(named)), qPrintable(failure));
        QCOMPARE(upload.object("in/pics/"), std::string());
        QCOMPARE(upload.object("in/pics/sub/"), std::string());
        QCOMPARE(upload.object("in/pics/a.jpg"), std::string("aaaa"));
        QCOMPARE(upload.object("in/pics/sub/b.jpg"), std::string("bb"));
        QCOMPARE(upload.object("in/notes.txt"), std::string("nnnnnn"));

        QVERIFY(upload.progress.reported(QStringLiteral("Uploading folder: “pics”")));
        // A file inside a folder is named relative to that folder, without the leading pics/,
        // while the skipped items above keep it.
        QVERIFY(upload.progress.reported(QStringLiteral("Uploading file: “sub/b.jpg” — stream active")));
        QVERIFY(upload.progress.reported(QStringLiteral("Uploading file: “notes.txt”")));
        const auto bytes = upload.progress.byte_reports();
        QVERIFY(!bytes.empty());
        // 4 bytes of a.jpg, 2 of b.jpg and 6 of notes.txt make 12: one total spans the folder and
        // the single file, and skipped items add nothing.
        QCOMPARE(bytes.back().total, qint64(12));
        QCOMPARE(bytes.back().done, qint64(12));
        // The paths go up in the order given, so the last report belongs to notes.txt.
        QCOMPARE(bytes.back().item, QStringLiteral("Uploading file: “notes.txt”"));
    }

    void a_taken_folder_name_is_refused_before_anything_is_written()
    {
        Upload upload;
        // An empty object whose key ends in a slash is enough to make the folder name count as
        // taken.
        upload.connection.server().put_object(BUCKET, "in/pics/", "");
        upload.tree.make_file("pics/a.jpg", "aaaa");
        // The server's request list also holds what came before the run; this count marks where
        // the run's own requests begin.
        const int before = upload.connection.server().request_count();
        QCOMPARE(upload.run({upload.tree.path("pics")}), QStringLiteral("Destination folder already exists."));
        const auto requests = upload.connection.server().requests();
        // Looking whether the name is taken needs only reads, so a PUT, POST or DELETE here would
        // mean that the refusal came too late.
        for (auto request = requests.begin() + before; request != requests.end(); ++request)
            QVERIFY2(request->method == "GET" || request->method == "HEAD", request->method.c_str());
        QCOMPARE(upload.object("in/pics/a.jpg"), std::string("<none>"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output is included after it, where the
// full definition is visible.
CVN_TEST_MAIN(TestNamedUploadPaths)
#include "tst_named_upload_paths.moc"
