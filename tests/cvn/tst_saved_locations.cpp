// The identity rules of saved pane folders.
#include "cvn/errors.h"
#include "cvn/saved_locations.h"
#include "support/fixtures/test_main.h"

#include <QCryptographicHash>
#include <QVariantMap>

using cvn::SavedEntry;

namespace {

// Both values are QVariants so that rows can also build malformed entries, such as entry("local",
// 5) with a number for a path.
QVariantMap entry(const QVariant& backend, const QVariant& path)
{
    return {{"backend", backend}, {"path", path}};
}

}  // namespace

// Saved folders are checked as a chain: normalize_saved_entry reduces a raw map to a backend and a
// canonical path, saved_key joins the two with a colon, and saved_id hashes that key. A change in
// normalising therefore changes the ids of the folders it touches.
class TestSavedLocations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalize_canonicalises_data()
    {
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("path");
        // The column holds a QVariant and Qt Test demands the exact type of the column, so each
        // map is wrapped before it is streamed.
        QTest::newRow("local cleaned") << QVariant(entry("local", "/data/./Photos/")) << "local" << "/data/Photos";
        QTest::newRow("local parent step") << QVariant(entry("local", "/data/x/../Photos")) << "local" << "/data/Photos";
        QTest::newRow("local root") << QVariant(entry("local", "/")) << "local" << "/";
        QTest::newRow("local backslash is a name character")
            << QVariant(entry("local", "/data/a\\b")) << "local" << "/data/a\\b";
        QTest::newRow("cloud backslashes and slashes") << QVariant(entry("cloud", "\\bucket\\photos/june/"))
                                                       << "cloud" << "bucket/photos/june";
        QTest::newRow("cloud top level") << QVariant(entry("cloud", "")) << "cloud" << "";
        // Outer slashes are trimmed before steps are checked, so "//" is the top level, whereas
        // the inner empty step of "b//k" is refused.
        QTest::newRow("cloud only slashes") << QVariant(entry("cloud", "//")) << "cloud" << "";
        QTest::newRow("cloud dotted names") << QVariant(entry("cloud", "b/.hidden/..x")) << "cloud" << "b/.hidden/..x";
        QTest::newRow("extra keys dropped")
            << QVariant(QVariantMap{{"backend", "cloud"}, {"path", "b"}, {"label", "x"}}) << "cloud" << "b";
        // 4095 characters is the longest path accepted; the refusing rows hold the other side of
        // the limit with 4096.
        QTest::newRow("path of 4095 characters") << QVariant(entry("cloud", QString(4095, 'a'))) << "cloud"
                                                 << QString(4095, 'a');
    }

    void normalize_canonicalises()
    {
        QFETCH(QVariant, raw);
        QFETCH(QString, backend);
        QFETCH(QString, path);
        // The extra parentheses keep the macro from taking the comma inside the braces as the
        // start of another argument.
        QCOMPARE(cvn::normalize_saved_entry(raw), (SavedEntry{backend, path}));
    }

    void normalize_refuses_data()
    {
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a map") << QVariant("local:/data") << "Invalid saved location";
        QTest::newRow("a list") << QVariant(QVariantList{"local", "/data"}) << "Invalid saved location";
        QTest::newRow("no path") << QVariant(QVariantMap{{"backend", "local"}}) << "Invalid saved location path";
        QTest::newRow("path not text") << QVariant(entry("local", 5)) << "Invalid saved location path";
        QTest::newRow("path of 4096 characters") << QVariant(entry("cloud", QString(4096, 'a')))
                                                 << "Invalid saved location path";
        // The length is given because the text holds a NUL: five characters of "/data", the NUL
        // and "x" make 7. Without it the conversion would stop at "/data", a valid path.
        QTest::newRow("path with NUL") << QVariant(entry("local", QString::fromUtf8("/data\0x", 7))) << "Invalid saved location path";
        // Both values are wrong here, and the message shows which check has to come first.
        QTest::newRow("path checked before backend") << QVariant(entry("ftp", 5)) << "Invalid saved location path";
        QTest::newRow("local empty") << QVariant(entry("local", "")) << "Saved local folder needs an absolute path";
        QTest::newRow("local relative") << QVariant(entry("local", "data/x")) << "Saved local folder needs an absolute path";
        QTest::newRow("cloud empty component") << QVariant(entry("cloud", "b//k")) << "Invalid saved Halvorn folder path";
        QTest::newRow("cloud dot") << QVariant(entry("cloud", "b/./k")) << "Invalid saved Halvorn folder path";
        QTest::newRow("cloud parent") << QVariant(entry("cloud", "b/../k")) << "Invalid saved Halvorn folder path";
        QTest::newRow("cloud colon") << QVariant(entry("cloud", "b/k:1")) << "Invalid saved Halvorn folder path";
        // The backslash becomes a slash, which leaves "C:" as the first step, and its colon is
        // refused as in the row above.
        QTest::newRow("cloud drive letter") << QVariant(entry("cloud", "C:\\x")) << "Invalid saved Halvorn folder path";
        QTest::newRow("unknown backend") << QVariant(entry("ftp", "/data")) << "Unsupported saved location backend";
        QTest::newRow("backend not text") << QVariant(entry(1, "/data")) << "Unsupported saved location backend";
        QTest::newRow("no backend") << QVariant(QVariantMap{{"path", "/data"}}) << "Unsupported saved location backend";
    }

    void normalize_refuses()
    {
        QFETCH(QVariant, raw);
        QFETCH(QString, message);
        try {
            cvn::normalize_saved_entry(raw);
            // Reached only when no error was thrown; without it an entry that is wrongly accepted
            // would pass its row.
            QFAIL("no error");
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), message);
        }
    }

    void keys_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        // The path is passed uncleaned: saved_key normalises it itself, so the trailing slash must
        // not reach the key.
        QTest::newRow("local") << "local" << "/data/Photos/" << "local:/data/Photos";
        QTest::newRow("local keeps letter case") << "local" << "/data/photos" << "local:/data/photos";
        QTest::newRow("cloud") << "cloud" << "/Bucket/Photos" << "cloud:Bucket/Photos";
        // The colon stays when the path is empty, so the top level has a key of its own.
        QTest::newRow("cloud top level") << "cloud" << "" << "cloud:";
    }

    void keys()
    {
        QFETCH(QString, backend);
        QFETCH(QString, path);
        QFETCH(QString, key);
        QCOMPARE(cvn::saved_key({backend, path}), key);
        // The id takes the first 20 hex digits, 10 of the 32 digest bytes, of the key in UTF-8. It
        // is worked out here from the expected key, so saved_id has to hash the normalised form.
        const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
        QCOMPARE(cvn::saved_id({backend, path}), "saved:" + QString::fromLatin1(digest.left(20)));
    }

    // Linux folders differing only in letter case are two folders, with two ids.
    void letter_case_keeps_folders_apart()
    {
        const SavedEntry upper{"local", "/data/Photos"};
        const SavedEntry lower{"local", "/data/photos"};
        QVERIFY(cvn::saved_key(upper) != cvn::saved_key(lower));
        QVERIFY(cvn::saved_id(upper) != cvn::saved_id(lower));
        // Two spellings of one folder share one id; otherwise the same folder could be saved
        // twice.
        QCOMPARE(cvn::saved_id(upper), cvn::saved_id({"local", "/data/./Photos/"}));
    }

    void key_refuses_an_invalid_entry()
    {
        // "data" is relative, and the error from normalising passes through saved_key instead of a
        // key being made from it.
        QVERIFY_THROWS_EXCEPTION(cvn::ValueError, cvn::saved_key({"local", "data"}));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        // Only the last step is shown, behind a prefix that sets cloud folders apart from local
        // ones.
        QTest::newRow("cloud folder") << "cloud" << "photos/june" << "Halvorn: june";
        QTest::newRow("cloud bucket") << "cloud" << "photos" << "Halvorn: photos";
        QTest::newRow("cloud top level") << "cloud" << "" << "Halvorn: Home";
        QTest::newRow("local folder") << "local" << "/data/Photos" << "Photos";
        QTest::newRow("local trailing slash") << "local" << "/data/Photos/" << "Photos";
        // "/" has no last step to take a name from, so the path itself serves as the label.
        QTest::newRow("local root keeps its path") << "local" << "/" << "/";
    }

    void labels()
    {
        QFETCH(QString, backend);
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(cvn::saved_label({backend, path}), label);
    }
};

CVN_TEST_MAIN(TestSavedLocations)
#include "tst_saved_locations.moc"
