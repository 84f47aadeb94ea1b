// What a double-click does with a row, by location kind and name.
#include "window/open/open_route.h"

#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "support/fixtures/test_main.h"

using namespace cvn;

// Lets OpenRoute travel in a QVariant, which addColumn and QFETCH both rely on; it has to stand at
// global scope, ahead of their first use with this type.
Q_DECLARE_METATYPE(cvn::OpenRoute)

class TestOpenRoute : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routes_rows_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<bool>("is_folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<OpenRoute>("route");
        const Location local(LOCAL_ID, "Local (/)", LOCAL_BACKEND, "/");
        const Location cloud(CLOUD_ID, "Halvorn", CLOUD_BACKEND, "user");
        // Shares CLOUD_BACKEND with the built-in cloud and differs by id, so the same Archive.ZIP
        // that gives extract_zip there gives open_file here: the backend alone does not decide.
        const Location named(connection_location_id("work"), "Work", CLOUD_BACKEND, "work");
        // The upper-case suffix shows that letter case does not matter when an archive is
        // recognised.
        QTest::newRow("local archive") << local << false << "Archive.ZIP" << OpenRoute::extract_zip;
        QTest::newRow("cloud archive") << cloud << false << "Archive.ZIP" << OpenRoute::extract_zip;
        QTest::newRow("named connection archive") << named << false << "Archive.ZIP" << OpenRoute::open_file;
        QTest::newRow("local file") << local << false << "notes.txt" << OpenRoute::open_file;
        QTest::newRow("zip in the name only") << local << false << "zip.txt" << OpenRoute::open_file;
        // The folder flag outranks the suffix: old.zip is entered, not extracted.
        QTest::newRow("folder named like an archive") << cloud << true << "old.zip" << OpenRoute::enter_folder;
    }

    void routes_rows()
    {
        QFETCH(Location, location);
        QFETCH(bool, is_folder);
        QFETCH(QString, name);
        QFETCH(OpenRoute, route);
        QCOMPARE(open_route(location, is_folder, name), route);
    }
};

CVN_TEST_MAIN(TestOpenRoute)
#include "tst_open_route.moc"
