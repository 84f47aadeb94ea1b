// What each probe proposes from the records it reads, before any folder is
// tested.
#include "storage/discovery/discovery_probes.h"

#include "support/fakes/fake_system_metadata.h"
#include "support/fixtures/test_main.h"

#include <QJsonArray>

using cvn::Candidate;
using cvn::test::FakeSystemMetadata;

namespace {

// Fills a fake of the system's records with registry keys, variables, JSON files, drives and
// volumes, passes it to one probe and compares the whole list of candidates, so order counts as
// much as content. A candidate is written as folder, provider, label, source and a number that
// goes with the kind of source: 0 for account records, 5 for sync roots, 10 for variables and the
// mount point, 30 for volume labels, 50 for drives and 100 for fallback folders. The folders named
// are plain strings that no test creates.
const QString ONEDRIVE_ACCOUNTS = QLatin1String(cvn::ONEDRIVE_KEY);
const QString SYNC_ROOTS = QLatin1String(cvn::SYNC_ROOT_KEY);

// Writes two keys: the registration with its display name, and below it UserSyncRoots, which maps
// user ids to folders. An empty map leaves a registration without a folder.
void add_sync_root(FakeSystemMetadata& metadata, const QString& hive, const QString& registration,
                   const QString& display_name, const QMap<QString, QString>& folders_by_user)
{
    const QString key = SYNC_ROOTS + '\\' + registration;
    metadata.add_key(hive, key, {{"DisplayNameResource", display_name}});
    metadata.add_key(hive, key + "\\UserSyncRoots", folders_by_user);
}

// The host member is extra data that must not affect the candidate.
QJsonObject dropbox_account(const QString& path)
{
    return QJsonObject{{"path", path}, {"host", 1234}};
}

}  // namespace

class TestDiscoveryProbes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Registry candidates come first, in the order of their key names and not of insertion, then
    // those from variables. The label uses the display name (Business1 gives Contoso) or else the
    // key name (Business2), while the PERSONAL key gives "Personal" even though its display name
    // is Ann.
    void onedrive_reads_account_records_then_variables()
    {
        // The first variable is in lower case on purpose: it must be found regardless of case, and
        // the source must still show the usual spelling.
        FakeSystemMetadata metadata({{"onedriveconsumer", "/e/personal"}, {"OneDriveCommercial", "/e/work"}});
        metadata.add_key("HKCU", ONEDRIVE_ACCOUNTS + "\\PERSONAL", {{"UserFolder", "/r/p"}, {"DisplayName", "Ann"}});
        metadata.add_key("HKCU", ONEDRIVE_ACCOUNTS + "\\Business1", {{"UserFolder", "/r/b1"}, {"DisplayName", "Contoso"}});
        metadata.add_key("HKCU", ONEDRIVE_ACCOUNTS + "\\Business2", {{"UserFolder", "/r/b2"}});
        // Without a UserFolder there is nothing to propose, so this account is missing from the
        // expected list.
        metadata.add_key("HKCU", ONEDRIVE_ACCOUNTS + "\\Business3", {{"DisplayName", "No folder"}});
        // An account record under HKLM yields no candidate, even with a folder.
        metadata.add_key("HKLM", ONEDRIVE_ACCOUNTS + "\\Machine", {{"UserFolder", "/r/m"}});

        const QList<Candidate> expected{
            {"/r/b1", "OneDrive", "OneDrive - Contoso", "OneDrive account registry: Business1", 0},
            {"/r/b2", "OneDrive", "OneDrive - Business2", "OneDrive account registry: Business2", 0},
            {"/r/p", "OneDrive", "OneDrive - Personal", "OneDrive account registry: PERSONAL", 0},
            {"/e/personal", "OneDrive", "OneDrive - Personal", "Environment: OneDriveConsumer", 10},
            {"/e/work", "OneDrive", "OneDrive - Work", "Environment: OneDriveCommercial", 10},
        };
        QCOMPARE(cvn::probe_onedrive(metadata), expected);
    }

    // Folders are picked by the current user's id, here 1000. HKCU candidates come before HKLM
    // ones, and within a hive they follow the registration names, so Google precedes OneDrive
    // although it was added later.
    void sync_roots_give_the_current_users_folders_of_known_clients()
    {
        FakeSystemMetadata metadata;
        metadata.user_id = "1000";
        // This display name is a reference to a resource in a DLL, not readable text, so the label
        // falls back to the provider's name.
        add_sync_root(metadata, "HKCU", "OneDrive!1000!Personal", "@%SystemRoot%\\system32\\x.dll,-101",
                      {{"1000", "/s/onedrive"}});
        add_sync_root(metadata, "HKCU", "GoogleDriveFS!1000!ann", "My Drive", {{"1000", "/s/google"}});
        // Box has a folder for the current user and is still left out, because the client is not
        // one that this probe proposes.
        add_sync_root(metadata, "HKCU", "Box!1000!x", "Box", {{"1000", "/s/box"}});
        add_sync_root(metadata, "HKCU", "Dropbox!1000!none", "Dropbox", {});
        // The client is a known one, but its only folder belongs to user 1001, so nothing is
        // proposed.
        add_sync_root(metadata, "HKLM", "Drop-Box!1001!b", "Bob's Dropbox", {{"1001", "/s/bob"}});
        add_sync_root(metadata, "HKLM", "iCloudDrive!1000", "", {{"1000", "/s/icloud"}});
        // The display name merely repeats the registration, so the label becomes the provider's
        // name, as it does for the empty name above.
        add_sync_root(metadata, "HKLM", "DriveFS!1000!work", "DriveFS!1000!work", {{"1000", "/s/work"}});

        const QList<Candidate> expected{
            {"/s/google", "Google Drive", "My Drive", "HKCU SyncRootManager", 5},
            {"/s/onedrive", "OneDrive", "OneDrive", "HKCU SyncRootManager", 5},
            {"/s/work", "Google Drive", "Google Drive", "HKLM SyncRootManager", 5},
            {"/s/icloud", "iCloud Drive", "iCloud Drive", "HKLM SyncRootManager", 5},
        };
        QCOMPARE(cvn::probe_sync_roots(metadata), expected);

        // With no user id, no folder can be matched to the current user, and the probe must return
        // nothing instead of everyone's folders.
        metadata.user_id.clear();
        QVERIFY(cvn::probe_sync_roots(metadata).isEmpty());
    }

    // Each key of the JSON object names an account and becomes the label in title case: "my TEAM"
    // turns into "My Team". A malformed entry is skipped by itself, so the good accounts in the
    // same file survive.
    void dropbox_reads_each_account_of_the_clients_files()
    {
        FakeSystemMetadata metadata({{"APPDATA", "/roaming"}, {"HOME", "/home/ann"}});
        metadata.json_files.insert("/roaming/Dropbox/info.json",
                                   QJsonObject{{"business", dropbox_account("/d/acme")},
                                               {"my TEAM", dropbox_account("/d/team")},
                                               {"not an account", "text"},
                                               {"no path", QJsonObject{{"host", 1}}},
                                               {"path not text", QJsonObject{{"path", QJsonArray{"/d"}}}}});
        // A second file, found through HOME, adds to the first instead of replacing it; its
        // candidates come last.
        metadata.json_files.insert("/home/ann/.dropbox/info.json",
                                   QJsonObject{{"personal", dropbox_account("/home/ann/Dropbox")}});

        const QList<Candidate> expected{
            {"/d/acme", "Dropbox", "Dropbox - Business", "APPDATA\\Dropbox\\info.json", 0},
            {"/d/team", "Dropbox", "Dropbox - My Team", "APPDATA\\Dropbox\\info.json", 0},
            {"/home/ann/Dropbox", "Dropbox", "Dropbox - Personal", "~/.dropbox/info.json", 0},
        };
        QCOMPARE(cvn::probe_dropbox(metadata), expected);
    }

    // Of the 200 accounts team000 to team199 the first 128 are kept, so the last label ends in
    // 127. This bounds the work that an oversized file can cause.
    void dropbox_reads_at_most_128_accounts()
    {
        FakeSystemMetadata metadata({{"LOCALAPPDATA", "/local"}});
        QJsonObject info;
        // QJsonObject keeps its keys sorted as text. The padding to three digits makes that the
        // order of the numbers; without it team10 would come before team2 and the last account
        // kept would be another one.
        for (int i = 0; i < 200; ++i)
            info.insert(QStringLiteral("team%1").arg(i, 3, 10, QLatin1Char('0')), dropbox_account("/d/" + QString::number(i)));
        metadata.json_files.insert("/local/Dropbox/info.json", info);
        const QList<Candidate> found = cvn::probe_dropbox(metadata);
        QCOMPARE(found.size(), 128);
        QCOMPARE(found.last().label, QStringLiteral("Dropbox - Team127"));
        QCOMPARE(found.last().source, QStringLiteral("LOCALAPPDATA\\Dropbox\\info.json"));
    }

    // A drive letter, with or without its colon, becomes the root of that drive with its case
    // kept. The backslash matters, since "G:" alone means the current folder on that drive in
    // Windows. A full folder path passes unchanged.
    void google_mount_point_comes_from_the_first_key_with_one_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("root");
        QTest::newRow("bare letter") << "G" << "G:\\";
        QTest::newRow("letter and colon") << "g:" << "g:\\";
        QTest::newRow("folder") << "/home/ann/Google Drive" << "/home/ann/Google Drive";
    }

    // The policy key exists but lacks DefaultMountPoint, so the search moves on. The HKCU value
    // then ends it, and "/machine" from HKLM must not appear as a second candidate.
    void google_mount_point_comes_from_the_first_key_with_one()
    {
        QFETCH(QString, value);
        QFETCH(QString, root);
        FakeSystemMetadata metadata;
        metadata.add_key("HKLM", "Software\\Policies\\Google\\DriveFS", {{"OtherSetting", "1"}});
        metadata.add_key("HKCU", "Software\\Google\\DriveFS", {{"DefaultMountPoint", value}});
        metadata.add_key("HKLM", "Software\\Google\\DriveFS", {{"DefaultMountPoint", "/machine"}});
        const QList<Candidate> expected{{root, "Google Drive", "Google Drive", "HKCU DriveFS DefaultMountPoint", 10}};
        QCOMPARE(cvn::probe_google_mount_point(metadata), expected);
    }

    void google_volumes_are_looked_for_only_while_drive_is_installed()
    {
        FakeSystemMetadata metadata;
        metadata.drive_roots = {"/", "/mnt/g1", "/mnt/g2", "/mnt/x"};
        // The label matches in any case and may go on with an account in parentheses. The volume
        // named "Google Drives" must not match, and "/" has no volume entry at all.
        metadata.volumes = {{"/mnt/g1", {"Google Drive", "fuse"}},
                            {"/mnt/g2", {"GOOGLE DRIVE (ann@example.com)", "fuse"}},
                            {"/mnt/x", {"Google Drives", "ext4"}}};
        QVERIFY(cvn::probe_google_volumes(metadata).isEmpty());

        // The key is added without values: its presence under DriveFS is enough to make the probe
        // look at volumes. The same drives gave nothing just before.
        metadata.add_key("HKCU", "Software\\Google\\DriveFS\\Share");
        const QList<Candidate> expected{
            {"/mnt/g1", "Google Drive", "Google Drive", "Windows volume label + DriveFS registry", 30},
            {"/mnt/g2", "Google Drive", "GOOGLE DRIVE (ann@example.com)", "Windows volume label + DriveFS registry", 30},
        };
        QCOMPARE(cvn::probe_google_volumes(metadata), expected);
    }

    // A mounted drive has no provider, and its root serves as the label. Default folders are built
    // from HOME alone.
    void drives_and_default_folders()
    {
        FakeSystemMetadata metadata({{"HOME", "/home/ann"}});
        metadata.drive_roots = {"/", "/mnt/nas"};
        const QList<Candidate> drives{{"/", "", "/", "Mounted file system", 50},
                                      {"/mnt/nas", "", "/mnt/nas", "Mounted file system", 50}};
        QCOMPARE(cvn::probe_drives(metadata), drives);

        const QString fallback = "Existing default folder (fallback)";
        // Both spellings of the iCloud folder are proposed under one label, since a probe does not
        // test which of them exists.
        const QList<Candidate> defaults{{"/home/ann/OneDrive", "OneDrive", "OneDrive", fallback, 100},
                                        {"/home/ann/Google Drive", "Google Drive", "Google Drive", fallback, 100},
                                        {"/home/ann/Dropbox", "Dropbox", "Dropbox", fallback, 100},
                                        {"/home/ann/iCloudDrive", "iCloud Drive", "iCloud Drive", fallback, 100},
                                        {"/home/ann/iCloud Drive", "iCloud Drive", "iCloud Drive", fallback, 100}};
        QCOMPARE(cvn::probe_default_folders(metadata), defaults);
        // Without HOME there is no base for the paths, so the list is empty and holds no folders
        // relative to the root.
        QVERIFY(cvn::probe_default_folders(FakeSystemMetadata()).isEmpty());
    }
};

// The test class is declared in a .cpp file, so the code that moc generates for it is included
// right after this line.
CVN_TEST_MAIN(TestDiscoveryProbes)
#include "tst_discovery_probes.moc"
