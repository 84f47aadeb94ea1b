// Locations, folder snapshots, the registry and the id forms.
#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "cvn/pane_state.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_environment.h"
#include "support/fixtures/test_main.h"

#include <QCryptographicHash>
#include <QSet>
#include <QStorageInfo>

#include <unordered_set>

using cvn::Location;

namespace {

// Sets all six fields, with the last two different from the constructor's defaults of an empty
// provider name and "builtin", so a copy or round trip that drops either one no longer compares
// equal. Each call builds a new object, which makes a comparison of two calls a test of values,
// not of identity.
Location photos()
{
    return Location("manual:photos", "Photos", "local", "/data/Photos", "Folders", "User-added");
}

// The user message of the ValueError that `action` throws, or "" when it throws none.
template <typename Action>
QString value_error_of(Action action)
{
    try {
        action();
    } catch (const cvn::ValueError& error) {
        // Only ValueError is turned into text; another exception type leaves the helper and fails
        // the calling test. An empty message would look the same as no throw, so callers compare
        // with a non-empty text.
        return error.message();
    }
    return {};
}

}  // namespace

// Qt Test pairs each slot ending in `_data` with the slot of the same name and runs that slot once
// per row, so column names and types must match the QFETCH lines. The tests share no fixture
// state: each builds its own locations, registry or snapshot, and they can run in any order.
class TestLocations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_refuses_bad_records_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown backend") << "x" << "ftp" << "/data" << "Unsupported location backend";
        QTest::newRow("backend is case-sensitive") << "x" << "Local" << "/data" << "Unsupported location backend";
        // Both the id and the backend are bad here, and the backend's message must win. This fixes
        // the order of the two checks.
        QTest::newRow("backend checked before the id") << "" << "ftp" << "/data" << "Unsupported location backend";
        QTest::newRow("empty id") << "" << "local" << "/data" << "A location requires an ID and root";
        // Resolved like a relative path, an empty root would mean the current folder; it has to be
        // refused instead.
        QTest::newRow("empty local root") << "x" << "local" << "" << "A location requires an ID and root";
        QTest::newRow("empty cloud root") << "x" << "cloud" << "" << "A location requires an ID and root";
    }

    void construction_refuses_bad_records()
    {
        QFETCH(QString, id);
        QFETCH(QString, backend);
        QFETCH(QString, root);
        QFETCH(QString, message);
        // The object is dropped at once, since only the constructor's throw matters. A record that
        // is accepted yields "" and fails against the row's message.
        QCOMPARE(value_error_of([&] { Location(id, "Label", backend, root); }), message);
    }

    void local_roots_are_absolute_and_clean_cloud_roots_verbatim_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("expected");
        QTest::newRow("clean local") << "local" << "/data/Photos" << "/data/Photos";
        // "." drops out, "x/.." cancels itself and the trailing slash goes, which leaves
        // /data/Photos.
        QTest::newRow("dots and trailing slash") << "local" << "/data/./x/../Photos/" << "/data/Photos";
        // The expected path is built from the working directory when the table is filled, so
        // nothing may change that directory before the row runs.
        QTest::newRow("relative local") << "local" << "sub/dir" << QDir::currentPath() + "/sub/dir";
        QTest::newRow("letter case kept") << "local" << "/Data/PHOTOS" << "/Data/PHOTOS";
        QTest::newRow("cloud user name") << "cloud" << "Yarrow58" << "Yarrow58";
        // Path cleaning would shorten this to "b". A cloud root has to come back exactly as given.
        QTest::newRow("cloud root not a path") << "cloud" << "a/../b" << "a/../b";
    }

    void local_roots_are_absolute_and_clean_cloud_roots_verbatim()
    {
        QFETCH(QString, backend);
        QFETCH(QString, root);
        QFETCH(QString, expected);
        QCOMPARE(Location("x", "X", backend, root).root(), expected);
    }

    void equality_and_hash_cover_all_six_fields()
    {
        const Location base = photos();
        // Each variant changes one field of the base, in constructor order, so a field left out of
        // the comparison or the hash is caught by its own entry. The root differs in letter case
        // alone.
        const QList<Location> variants{
            Location("manual:other", "Photos", "local", "/data/Photos", "Folders", "User-added"),
            Location("manual:photos", "Pictures", "local", "/data/Photos", "Folders", "User-added"),
            Location("manual:photos", "Photos", "cloud", "/data/Photos", "Folders", "User-added"),
            Location("manual:photos", "Photos", "local", "/data/photos", "Folders", "User-added"),
            Location("manual:photos", "Photos", "local", "/data/Photos", "Drives", "User-added"),
            Location("manual:photos", "Photos", "local", "/data/Photos", "Folders", "builtin"),
        };
        // Both containers start with two equal objects built separately and must keep one. QSet
        // relies on qHash and unordered_set on std::hash, so each hash has to agree with equality.
        QSet<Location> qt_set{base, photos()};
        std::unordered_set<Location> std_set{base, photos()};
        QCOMPARE(qt_set.size(), 1);
        QCOMPARE(std_set.size(), 1u);
        QCOMPARE(qHash(base), qHash(photos()));
        for (const Location& variant : variants) {
            QVERIFY2(variant != base, qPrintable(variant.label()));
            // Each field feeds the hash; a collision on these short texts is not a real risk.
            QVERIFY2(qHash(variant) != qHash(base), qPrintable(variant.to_dict().value("id").toString()));
            qt_set.insert(variant);
            std_set.insert(variant);
        }
        // One base plus six variants: the variants must also differ from each other, or a set
        // would end up smaller.
        QCOMPARE(qt_set.size(), 7);
        QCOMPARE(std_set.size(), 7u);
    }

    void defaults_of_the_optional_fields()
    {
        const Location location("x", "X", "local", "/data");
        QCOMPARE(location.provider_name(), QString());
        QCOMPARE(location.discovery_source(), QString("builtin"));
    }

    void drive_roots_are_slash_and_mount_points()
    {
        cvn::test::TempTree tree;
        // Asks the system which volume holds the temporary folder, so the test has a real mount
        // point whatever the machine's disk layout.
        const QString mount_point = QDir::cleanPath(QStorageInfo(tree.path()).rootPath());
        QVERIFY2(!mount_point.isEmpty(), qPrintable(tree.path()));
        QVERIFY(Location("local", "Local Drive", "local", "/").is_drive_root());
        QVERIFY2(Location("m", "Mount", "local", mount_point).is_drive_root(), qPrintable(mount_point));
        // This folder exists but lies below a mount point, so being on a mounted volume is not
        // enough.
        QVERIFY(!Location("t", "Tree", "local", tree.make_folder("inner")).is_drive_root());
        // A folder that cannot be found gives a plain false, with no exception.
        QVERIFY(!Location("gone", "Gone", "local", tree.path("missing/folder")).is_drive_root());
        // Same root text as the local drive above; the backend alone makes the answer false.
        QVERIFY(!Location("cloud", "Cloud Drive", "cloud", "/").is_drive_root());
    }

    void dict_round_trip_keeps_every_field()
    {
        const QVariantMap fields = photos().to_dict();
        // QVariantMap sorts its keys, hence the alphabetical list. The exact match means that a
        // field added to the map has to be added here too.
        QCOMPARE(fields.keys(), QStringList({"backend", "discovery_source", "id", "label", "provider_name", "root"}));
        QCOMPARE(fields.value("root").toString(), QString("/data/Photos"));
        QCOMPARE(Location::from_dict(fields), photos());
    }

    void from_dict_fills_optional_fields()
    {
        // Leaves out provider_name and discovery_source. The result must equal a location built
        // with four arguments, so both ways share the same defaults.
        const QVariantMap fields{{"id", "cloud"}, {"label", "Cloud Drive"}, {"backend", "cloud"}, {"root", "Yarrow58"}};
        QCOMPARE(Location::from_dict(fields), Location("cloud", "Cloud Drive", "cloud", "Yarrow58"));
    }

    void from_dict_refuses_malformed_maps_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("message");
        // Every row starts from this valid map and spoils one thing, so the refusal can have no
        // other cause.
        const QVariantMap good = photos().to_dict();
        // The two optional keys are missing from this loop because a map without them is accepted.
        for (const char* required : {"id", "label", "backend", "root"}) {
            QVariantMap missing = good;
            missing.remove(required);
            QTest::addRow("without %s", required) << missing << "Invalid location record";
        }
        QVariantMap extra = good;
        extra.insert("path", "x");
        QTest::newRow("with another key") << extra << "Invalid location record";
        QVariantMap number_label = good;
        // QVariant could convert 5 to "5", so the row demands a check of the stored type, not of
        // convertibility.
        number_label.insert("label", 5);
        QTest::newRow("label not text") << number_label << "Invalid location record";
        QVariantMap bad_backend = good;
        bad_backend.insert("backend", "ftp");
        // The map has the right shape, so the refusal carries the constructor's message, not the
        // one for a malformed record.
        QTest::newRow("construction checks apply") << bad_backend << "Unsupported location backend";
        QVariantMap empty_root = good;
        empty_root.insert("root", "");
        QTest::newRow("empty root") << empty_root << "A location requires an ID and root";
    }

    void from_dict_refuses_malformed_maps()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(QString, message);
        QCOMPARE(value_error_of([&] { Location::from_dict(fields); }), message);
    }

    void registry_is_seeded_with_local_and_cloud()
    {
        const cvn::LocationRegistry registry("Yarrow58");
        // List comparison respects order: local comes first, then cloud, whose root is the text
        // given to the registry.
        QCOMPARE(registry.values(), QList<Location>({
                                        Location("local", "Local Drive", "local", "/"),
                                        Location("cloud", "Cloud Drive", "cloud", "Yarrow58"),
                                    }));
    }

    void registry_add_keeps_identity()
    {
        cvn::LocationRegistry registry("Yarrow58");
        QCOMPARE(registry.add(photos()), photos());
        registry.add(Location("manual:b", "B", "local", "/b"));
        // Adding an equal record again is no error and does not move it: photos stays at index 2,
        // behind the two seeded entries, and the count stays 2 + 2 = 4.
        QCOMPARE(registry.add(photos()), photos());
        QCOMPARE(registry.values().at(2), photos());
        QCOMPARE(registry.values().size(), 4);

        const Location relabelled("manual:photos", "Pictures", "local", "/data/Photos", "Folders", "User-added");
        // An id already in use with any differing field is refused, even when only the label
        // changed; such changes go through update_metadata.
        QCOMPARE(value_error_of([&] { registry.add(relabelled); }), QString("Location ID already registered"));
        QCOMPARE(registry.get("manual:photos"), photos());
    }

    void registry_update_metadata_keeps_place_and_root()
    {
        cvn::LocationRegistry registry("Yarrow58");
        registry.add(photos());
        registry.add(Location("manual:b", "B", "local", "/b"));

        const Location relabelled("manual:photos", "Pictures", "local", "/data/Photos", "Drives", "Discovery");
        // Label, provider name and discovery source may change as long as id, backend and root
        // stay. The record is replaced in place, still at index 2.
        registry.update_metadata(relabelled);
        QCOMPARE(registry.values().at(2), relabelled);
        QCOMPARE(registry.values().size(), 4);

        const QString refusal("Location identity cannot change roots");
        // A root that differs only in letter case counts as another root.
        QCOMPARE(value_error_of([&] { registry.update_metadata(Location("manual:photos", "P", "local", "/data/photos")); }),
                 refusal);
        // The root text is the same, but a change of backend is refused with the same message.
        QCOMPARE(value_error_of([&] { registry.update_metadata(Location("manual:photos", "P", "cloud", "/data/Photos")); }),
                 refusal);
        QCOMPARE(registry.get("manual:photos"), relabelled);

        const Location fresh("manual:new", "New", "local", "/new");
        // An unknown id is not an error here: the location is appended at the end.
        registry.update_metadata(fresh);
        QCOMPARE(registry.values().last(), fresh);
    }

    void registry_get_and_remove()
    {
        cvn::LocationRegistry registry("Yarrow58");
        registry.add(photos());
        const QList<Location> before = registry.values();

        QVERIFY(registry.contains("manual:photos"));
        QCOMPARE(registry.remove("manual:photos"), std::optional<Location>(photos()));
        // Removing an absent id returns nullopt, while `get` on it throws LookupError.
        QCOMPARE(registry.remove("manual:photos"), std::nullopt);
        QVERIFY(!registry.contains("manual:photos"));
        QVERIFY_THROWS_EXCEPTION(cvn::LookupError, registry.get("manual:photos"));
        QCOMPARE(before.size(), 3);  // values() is a copy, not a view
        QCOMPARE(registry.values().size(), 2);
    }

    void snapshot_equality_covers_location_and_path()
    {
        const cvn::FolderSnapshot snapshot(photos(), "2024/june");
        QCOMPARE(snapshot, cvn::FolderSnapshot(photos(), "2024/june"));
        QVERIFY(snapshot != cvn::FolderSnapshot(photos(), "2024/July"));
        // Id, label, backend and root match, but the two optional fields fall back to their
        // defaults. A snapshot compares the whole location, not just its id.
        QVERIFY(snapshot != cvn::FolderSnapshot(Location("manual:photos", "Photos", "local", "/data/Photos"), "2024/june"));
        QCOMPARE(qHash(snapshot), qHash(cvn::FolderSnapshot(photos(), "2024/june")));
    }

    void snapshot_from_and_to_a_pane_state()
    {
        cvn::PaneState pane;
        pane.provider = "local";
        pane.location = photos();
        pane.path = "2024/june";
        // The search text and the saved selection are set to show that a snapshot ignores them; it
        // holds only location and path.
        pane.search_query = "beach";
        pane.selected_saved_id = "saved:0123456789abcdef0123";
        const cvn::FolderSnapshot snapshot = cvn::FolderSnapshot::from_state(pane);
        QCOMPARE(snapshot, cvn::FolderSnapshot(photos(), "2024/june"));

        // The pane moves on; the snapshot keeps the folder it was taken in.
        pane.path = "2025";
        QCOMPARE(snapshot.path(), QString("2024/june"));

        const cvn::FolderSnapshot cloud(Location("cloud", "Cloud Drive", "cloud", "Yarrow58"), "bucket/a");
        // The way back fills provider, location and path and leaves the other checked fields
        // empty, so a search does not return with the folder.
        const cvn::PaneState minimal = cloud.to_state();
        QCOMPARE(minimal.provider, QString("cloud"));
        QCOMPARE(minimal.location, cloud.location());
        QCOMPARE(minimal.path, QString("bucket/a"));
        QVERIFY(minimal.search_query.isEmpty());
        QVERIFY(!minimal.selected_saved_id);
        QCOMPARE(cvn::FolderSnapshot::from_state(minimal), cloud);
    }

    void studio_output_snapshot_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("cloud_relative");
        QTest::addColumn<QString>("expected_id");
        QTest::addColumn<QString>("expected_root");
        QTest::addColumn<QString>("expected_path");
        // For cloud output the given cloud location is used, and the path comes from the second
        // argument, not from cutting the prefix off the first.
        QTest::newRow("cloud output") << "Cloud:/reports/2024" << "reports/2024" << "cloud" << "Yarrow58"
                                      << "reports/2024";
        // For local output the folder itself becomes the root of a new location and the path is
        // empty; the second argument must leave no trace.
        QTest::newRow("local folder") << "/data/Output/" << "ignored" << "studio:/data/Output" << "/data/Output" << "";
        QTest::newRow("letter case kept") << "/data/output" << "" << "studio:/data/output" << "/data/output" << "";
        QTest::newRow("relative folder") << "out" << "" << "studio:" + QDir::currentPath() + "/out"
                                         << QDir::currentPath() + "/out" << "";
        // Without the capital letter this is an ordinary relative folder name, resolved below the
        // working directory.
        QTest::newRow("cloud prefix is case-sensitive") << "cloud:/x" << "x" << "studio:" + QDir::currentPath() + "/cloud:/x"
                                                        << QDir::currentPath() + "/cloud:/x" << "";
    }

    void studio_output_snapshot()
    {
        QFETCH(QString, output);
        QFETCH(QString, cloud_relative);
        QFETCH(QString, expected_id);
        QFETCH(QString, expected_root);
        QFETCH(QString, expected_path);
        const Location cloud("cloud", "Cloud Drive", "cloud", "Yarrow58");
        const cvn::FolderSnapshot snapshot = cvn::studio_output_snapshot(output, cloud_relative, cloud);
        QCOMPARE(snapshot.location().id(), expected_id);
        QCOMPARE(snapshot.location().root(), expected_root);
        QCOMPARE(snapshot.path(), expected_path);
        if (expected_id != "cloud") {
            QCOMPARE(snapshot.location().label(), expected_root);
            QCOMPARE(snapshot.location().backend(), QString("local"));
        }
    }

    void hash_prefix_matches_the_published_vector()
    {
        // SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 …
        QCOMPARE(cvn::sha256_hex_prefix("abc", 20), QString("ba7816bf8f01cfea4141"));
        // The length counts hex digits, not bytes, so 8 digits cover the first 4 bytes of the
        // digest.
        QCOMPARE(cvn::sha256_hex_prefix("abc", 8), QString("ba7816bf"));
    }

    void id_forms_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // Computes the expected digest with Qt directly, so the id functions are not checked
        // against their own helper. The digit count differs by kind: 24, 20 or 16.
        const auto hex = [](const QString& text, int digits) {
            return QString::fromLatin1(
                QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(digits));
        };
        QTest::newRow("connection") << cvn::connection_location_id("3f2c") << "connection:3f2c";
        QTest::newRow("filesystem") << cvn::filesystem_location_id("/media/usb") << "filesystem:" + hex("/media/usb", 24);
        // The path is cleaned before it is hashed, so "/data/x/./" and "/data/x" share one id.
        QTest::newRow("manual cleaned") << cvn::manual_location_id("/data/x/./") << "manual:" + hex("/data/x", 20);
        QTest::newRow("offline backup") << cvn::offline_backup_location_id("/backup/") << "b2-offline-backup:" + hex("/backup", 16);
        QTest::newRow("studio") << cvn::studio_location_id("/data/Out/") << "studio:/data/Out";
        // Cleaning strips trailing slashes elsewhere, but the root folder must stay "/" and not
        // become empty.
        QTest::newRow("drop") << cvn::drop_location_id("/") << "drop:/";
        // "é" takes two bytes in UTF-8; hashing another encoding would give the same folder a
        // different id.
        QTest::newRow("non-ASCII hashed as UTF-8") << cvn::manual_location_id("/data/Fotos été")
                                                  << "manual:" + hex("/data/Fotos été", 20);
    }

    void id_forms()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(id, expected);
    }

    void ids_keep_letter_case_apart()
    {
        // Folders whose names differ only in case are distinct, so neither the hashed forms nor
        // the readable one may fold case.
        QVERIFY(cvn::manual_location_id("/data/Photos") != cvn::manual_location_id("/data/photos"));
        QVERIFY(cvn::offline_backup_location_id("/Backup") != cvn::offline_backup_location_id("/backup"));
        QVERIFY(cvn::studio_location_id("/Out") != cvn::studio_location_id("/out"));
    }
};

CVN_TEST_MAIN(TestLocations)
#include "tst_locations.moc"
