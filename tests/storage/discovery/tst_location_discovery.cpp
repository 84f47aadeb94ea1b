// From candidates to the locations the window offers: which folders survive,
// under which id and label, in which order.
#include "storage/discovery/location_discovery.h"

#include "cvn/location_ids.h"
#include "storage/discovery/environment.h"
#include "storage/discovery/linux_metadata.h"
#include "storage/discovery/path_expansion.h"
#include "support/fakes/fake_system_metadata.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

using cvn::Candidate;
using cvn::Location;
using cvn::test::FakeSystemMetadata;

namespace {

const QString ONEDRIVE_ACCOUNTS = QLatin1String(cvn::ONEDRIVE_KEY);

QStringList labels_of(const QList<Location>& locations)
{
    QStringList labels;
    for (const Location& location : locations)
        labels.append(location.label());
    return labels;
}

// The pointer leads into the caller's list and is valid only while that list lives unchanged. It
// is null when no label matches, so callers verify it before use.
const Location* find_label(const QList<Location>& locations, const QString& label)
{
    for (const Location& location : locations) {
        if (location.label() == label)
            return &location;
    }
    return nullptr;
}

// A mountinfo line for `point` of file-system type `type`.
QByteArray mount_line(const QString& point, const QByteArray& type)
{
    // Blanks separate the fields of a mountinfo line, so the kernel writes a blank inside a path
    // as the four characters \040: "mnt/My Disk" becomes "mnt/My\040Disk". The file-system type
    // follows the lone dash.
    QByteArray escaped = QFile::encodeName(point);
    escaped.replace(" ", "\\040");
    return "40 1 0:50 / " + escaped + " rw,relatime shared:2 - " + type + " server:/export rw\n";
}

QList<Location> resolve(const QList<Candidate>& candidates, const QMap<QString, QString>& environment = {})
{
    return cvn::resolve_candidates(candidates, cvn::Environment(environment), cvn::DiscoverySteps{});
}

}  // namespace

// The tests enter at two levels. detect_locations() runs the probes against a fake or Linux
// metadata source, while resolve_candidates() gets hand-written candidates, so that merging,
// labelling and ordering can be tested without any probe.
class TestLocationDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_folder_found_twice_keeps_its_strongest_record()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("OneDrive - Contoso");
        // The environment names the folder through a link and the registry names it directly. Only
        // resolving the link shows that both mean one folder, which must then be offered once,
        // with the registry's label and source.
        QVERIFY(QFile::link(folder, tree.path("link")));
        auto metadata = std::make_shared<FakeSystemMetadata>(
            QMap<QString, QString>{{"ONEDRIVECOMMERCIAL", tree.path("link")}, {"HOME", tree.path("home")}});
        metadata->add_key("HKCU", ONEDRIVE_ACCOUNTS + "\\Business1", {{"UserFolder", folder}, {"DisplayName", "Contoso"}});

        const QList<Location> found = cvn::detect_locations(metadata);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].label(), QStringLiteral("OneDrive - Contoso"));
        QCOMPARE(found[0].root(), folder);
        QCOMPARE(found[0].provider_name(), QStringLiteral("OneDrive"));
        QCOMPARE(found[0].discovery_source(), QStringLiteral("OneDrive account registry: Business1"));
        QCOMPARE(found[0].backend(), QStringLiteral("local"));
    }

    void a_configured_client_hides_its_default_folder()
    {
        cvn::test::TempTree tree;
        // This folder exists and would qualify as the default place, but info.json names another
        // one. iCloud has no such configuration here, so its default folder is still offered.
        tree.make_folder("home/Dropbox");
        tree.make_folder("home/iCloudDrive");
        const QString configured = tree.make_folder("elsewhere/Dropbox (Personal)");
        auto metadata = std::make_shared<FakeSystemMetadata>(QMap<QString, QString>{{"HOME", tree.path("home")}});
        metadata->json_files.insert(tree.path("home/.dropbox/info.json"),
                                    QJsonObject{{"personal", QJsonObject{{"path", configured}}}});

        const QList<Location> found = cvn::detect_locations(metadata);
        QCOMPARE(labels_of(found), (QStringList{"Dropbox - Personal", "iCloud Drive"}));
        QCOMPARE(found[0].root(), configured);

        // Even with the configured folder gone, home/Dropbox stays hidden: the client's
        // configuration has spoken, and an old default folder must not take its place.
        QVERIFY(QDir(configured).removeRecursively());
        QCOMPARE(labels_of(cvn::detect_locations(metadata)), QStringList{"iCloud Drive"});
    }

    void the_root_drive_is_the_local_drive()
    {
        cvn::test::TempTree tree;
        const QString drive = tree.make_folder("mnt/nas");
        auto metadata = std::make_shared<FakeSystemMetadata>();
        metadata->drive_roots = {"/", drive};

        const QList<Location> found = cvn::detect_locations(metadata);
        QCOMPARE(found.size(), 2);
        const Location* root = find_label(found, "/");
        const Location* nas = find_label(found, drive);
        QVERIFY(root && nas);
        // Only "/" gets the fixed id "local". The other drive gets an id derived from its path, as
        // checked below.
        QCOMPARE(root->id(), QStringLiteral("local"));
        QCOMPARE(root->root(), QStringLiteral("/"));
        QCOMPARE(root->discovery_source(), QStringLiteral("Mounted file system"));
        QVERIFY(nas->id().startsWith("filesystem:"));
        // The prefix "filesystem:" has 11 characters and 24 hex digits follow, 35 in all. That is
        // why mid(11) below leaves just the digits, the start of the SHA-256 of the canonical
        // path.
        QCOMPARE(nas->id().size(), int(strlen("filesystem:")) + 24);
        QCOMPARE(nas->id(), cvn::filesystem_location_id(cvn::canonical_path(drive)));
        QCOMPARE(nas->id().mid(11), cvn::sha256_hex_prefix(QFileInfo(drive).canonicalFilePath(), 24));

        // A sync client's folder at "/" wins the folder by priority, and
        // still is the local drive.
        auto synced = std::make_shared<FakeSystemMetadata>(QMap<QString, QString>{{"OneDrive", "/"}});
        // "/" is now proposed twice, by the OneDrive variable and as a drive, and has to come out
        // as one location.
        synced->drive_roots = {"/"};
        const QList<Location> synced_found = cvn::detect_locations(synced);
        QCOMPARE(synced_found.size(), 1);
        QCOMPARE(synced_found[0].label(), QStringLiteral("OneDrive"));
        QCOMPARE(synced_found[0].id(), QStringLiteral("local"));
    }

    void a_shared_label_names_each_root()
    {
        cvn::test::TempTree tree;
        const QString first = tree.make_folder("a/OneDrive");
        const QString second = tree.make_folder("b/OneDrive");
        // The first root is written "/tmp/../" and must be reduced to "/". Its label is unique and
        // stays plain, while the two equal labels each get their root in brackets so that a user
        // can tell them apart.
        const QList<Location> found = resolve({
            {"/tmp/../", "", "/", "Mounted file system", 50},
            {first, "OneDrive", "OneDrive - Contoso", "OneDrive account registry: Business1", 0},
            {second, "OneDrive", "OneDrive - Contoso", "OneDrive account registry: Business2", 0},
        });
        QCOMPARE(labels_of(found), (QStringList{"/", QStringLiteral("OneDrive - Contoso (%1)").arg(first),
                                                QStringLiteral("OneDrive - Contoso (%1)").arg(second)}));
    }

    void plain_drives_come_first_then_labels_ignoring_case()
    {
        cvn::test::TempTree tree;
        // The input order is mixed on purpose. Candidates without a provider come first, Y before
        // z, then the clients' folders. A comparison by character code would put "OneDrive" before
        // "dropbox", as capitals sort before small letters.
        const QList<Location> found = resolve({
            {tree.make_folder("b"), "Dropbox", "dropbox - b", "s", 0},
            {tree.make_folder("z"), "", "z", "Mounted file system", 50},
            {tree.make_folder("a"), "OneDrive", "OneDrive - A", "s", 0},
            {tree.make_folder("y"), "", "Y", "Mounted file system", 50},
        });
        QCOMPARE(labels_of(found), (QStringList{"Y", "z", "dropbox - b", "OneDrive - A"}));
    }

    void roots_that_name_no_folder_are_dropped()
    {
        cvn::test::TempTree tree;
        const QString kept = tree.make_folder("kept");
        const QString file = tree.make_file("file.txt");
        // Each rejected candidate fails for a reason of its own: a variable that is not set, a
        // relative path, a missing folder, a file. The first one survives although it writes SYNC
        // and the environment has "sync".
        const QList<Location> found = resolve(
            {
                {"%SYNC%/kept", "OneDrive", "variable", "s", 0},
                {"%UNSET%/kept", "OneDrive", "unresolved", "s", 0},
                {"relative/kept", "OneDrive", "relative", "s", 0},
                {tree.path("missing"), "OneDrive", "missing", "s", 0},
                {file, "OneDrive", "file", "s", 0},
            },
            {{"sync", tree.path()}});
        QCOMPARE(labels_of(found), QStringList{"variable"});
        QCOMPARE(found[0].root(), kept);
    }

    void only_the_first_256_candidates_are_tested()
    {
        QList<Candidate> candidates;
        // The 300 paths all differ, so merging cannot lower the count. None has to exist, because
        // the folder test below accepts everything.
        for (int i = 0; i < 300; ++i)
            candidates.append({QStringLiteral("/virtual/%1").arg(i), "", QStringLiteral("drive %1").arg(i), "s", 50});
        // Shared and atomic, so the count is right from whatever thread the folder test is called.
        auto tested = std::make_shared<std::atomic_int>(0);
        cvn::DiscoverySteps steps;
        steps.folder_test = [tested](const QString&) {
            ++*tested;
            return true;
        };
        QCOMPARE(cvn::resolve_candidates(candidates, cvn::Environment(), steps).size(), 256);
        // The limit applies before the folder test, so the last 44 candidates cost no disk access
        // at all.
        QCOMPARE(tested->load(), 256);
    }

    // The Linux client's file in the profile, and drives from a mount table
    // whose root is a container's overlay.
    void linux_layer_offers_the_configured_dropbox_and_the_root_as_local()
    {
        cvn::test::TempTree tree;
        const QString home = tree.make_folder("home");
        // The default folder exists as well, and must not appear beside the configured one.
        tree.make_folder("home/Dropbox");
        const QString business = tree.make_folder("home/Dropbox (Acme)");
        // The text starts with the three bytes of a UTF-8 byte order mark, which the reader has to
        // skip before parsing. The number under "host" checks that a value of another type beside
        // "path" does no harm.
        tree.make_file("home/.dropbox/info.json",
                       "\xEF\xBB\xBF" + QStringLiteral("{\"business\": {\"path\": \"%1\", \"host\": 5}}").arg(business).toUtf8());
        const QString nas = tree.make_folder("mnt/My Disk");
        // Of the three mounts, the overlay at "/" and the network share count as drives and the
        // tmpfs does not. The blank in "My Disk" makes the table reader undo the \040 escape.
        const QString table = tree.make_file("mountinfo", mount_line("/", "overlay") + mount_line(nas, "nfs4")
                                                              + mount_line(tree.make_folder("shm"), "tmpfs"));
        auto metadata = std::make_shared<cvn::LinuxMetadata>(cvn::Environment(QMap<QString, QString>{{"HOME", home}}), table);

        const QList<Location> found = cvn::detect_locations(metadata);
        QCOMPARE(labels_of(found), (QStringList{"/", nas, "Dropbox - Business"}));
        QCOMPARE(found[0].id(), QStringLiteral("local"));
        QCOMPARE(found[1].id(), cvn::filesystem_location_id(cvn::canonical_path(nas)));
        QCOMPARE(found[2].discovery_source(), QStringLiteral("~/.dropbox/info.json"));
        QCOMPARE(found[2].root(), business);
    }

    void linux_metadata_reads_small_json_objects_only()
    {
        cvn::test::TempTree tree;
        const cvn::LinuxMetadata metadata{cvn::Environment()};
        const QString object = tree.make_file("object.json", "{\"a\": {\"path\": \"/x\"}}");
        QCOMPARE(metadata.read_json(object).value("a").toObject().value("path").toString(), QStringLiteral("/x"));
        // An array is valid JSON but no object. Like broken text and a missing file, it gives an
        // empty object instead of an exception.
        QVERIFY(metadata.read_json(tree.make_file("array.json", "[1, 2]")).isEmpty());
        QVERIFY(metadata.read_json(tree.make_file("broken.json", "{\"a\": ")).isEmpty());
        QVERIFY(metadata.read_json(tree.path("missing.json")).isEmpty());
        // The limit counts characters, not bytes: "é" takes two.
        const QString opening = QStringLiteral("{\"a\": \"");
        const QString closing = QStringLiteral("\"}");
        // The opening has 7 characters and the closing 2, so 1048567 letters fill the text to
        // exactly 1048576 characters. In UTF-8 that is 2097143 bytes, which a limit on bytes would
        // refuse.
        const QString at_limit = opening + QString(1048576 - opening.size() - closing.size(), QChar(0xE9)) + closing;
        QVERIFY(!metadata.read_json(tree.make_file("at_limit.json", at_limit.toUtf8())).isEmpty());
        // One more letter after the opening makes 1048577 characters. The text is still valid
        // JSON, so only the limit can reject it.
        const QString over_limit = opening + QChar(0xE9) + at_limit.mid(opening.size());
        QVERIFY(metadata.read_json(tree.make_file("over_limit.json", over_limit.toUtf8())).isEmpty());
    }

    void the_systems_root_is_the_local_drive()
    {
        // Reads the real machine instead of a fake, so only what holds on any Linux system is
        // checked: "/" is offered, is the local drive and belongs to no provider. On failure the
        // message lists the labels found.
        const QList<Location> found = cvn::detect_locations(cvn::LinuxMetadata::current());
        const Location* root = find_label(found, "/");
        QVERIFY2(root, qPrintable(labels_of(found).join(", ")));
        QCOMPARE(root->id(), QStringLiteral("local"));
        QCOMPARE(root->provider_name(), QString());
    }
};

CVN_TEST_MAIN(TestLocationDiscovery)
#include "tst_location_discovery.moc"
