// Reading drops into DropSource records: the window's own pane payload, file
// URLs from other programs, and every malformed, forged or oversized input.
#include "window/drop/studio_drop.h"

#include "cvn/locations.h"
#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include <sys/stat.h>

using namespace cvn;
using namespace cvn::test;

namespace {

// The window's side of a drop: two pane tables and a registry.
class FakeDropHost : public DropHost {
public:
    // No test registers CLOUD, yet payloads naming it are expected to pass. They rely on the
    // registry built for "me" already knowing that location.
    FakeDropHost()
        : registry_(QStringLiteral("me"))
    {
    }

    const ui::DraggableTableWidget* local_list() const override { return &left_; }
    const ui::DraggableTableWidget* cloud_list() const override { return &right_; }
    const LocationRegistry& locations() const override { return registry_; }
    // Writable access for initTestCase(); the interface itself hands the registry out as const.
    LocationRegistry& registry() { return registry_; }

private:
    // The tables stay empty. Nothing reads their rows here; they matter as the widgets a payload
    // may come from.
    ui::DraggableTableWidget left_{PaneId::Left};
    ui::DraggableTableWidget right_{PaneId::Right};
    LocationRegistry registry_;
};

// One entry of a payload's item list. Without a path the name is used, so item("a.txt") has
// "a.txt" in both members; an entry that lacks a path must be written out by hand.
QJsonObject item(const QString& name, bool is_dir = false, const QString& path = {})
{
    return QJsonObject{{"name", name}, {"is_dir", is_dir}, {"path", path.isEmpty() ? name : path}};
}

// Builds a well-formed payload that the malformed cases then damage in one place. The pane member
// is always "left", even in the test row whose source is the right-hand table.
QJsonObject payload(const Location& location, const QString& path, const QJsonArray& items,
                    bool search_results = false)
{
    return QJsonObject{{"pane", "left"},
                       {"items", items},
                       {"location", QJsonObject::fromVariantMap(location.to_dict())},
                       {"path", path},
                       {"search_results", search_results}};
}

QByteArray bytes_of(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Data as another program's drop hands it over: the bytes as sent. A plain
// QMimeData would store a "text/uri-list" as parsed URLs and rewrite it.
class RawMimeData : public QMimeData {
public:
    // A second call with the same format replaces the earlier bytes.
    void add(const QString& format, const QByteArray& bytes) { data_.insert(format, bytes); }
    // Needed because the base class knows nothing of data_, and asks this list when it is queried
    // for a format.
    QStringList formats() const override { return data_.keys(); }

protected:
    // The requested type is ignored and the stored bytes are returned unconverted. An absent
    // format yields an empty byte array.
    QVariant retrieveData(const QString& format, QMetaType) const override { return data_.value(format); }

private:
    QMap<QString, QByteArray> data_;
};

// Returns the derived type, so that a test can add() a second format beside the first.
std::unique_ptr<RawMimeData> mime_with(const QString& format, const QByteArray& data)
{
    auto mime = std::make_unique<RawMimeData>();
    mime->add(format, data);
    return mime;
}

// Percent-encodes the path as a URL needs. No line end is added; callers that build a list choose
// their own separator.
QByteArray file_url(const QString& absolute)
{
    return QUrl::fromLocalFile(absolute).toEncoded();
}

// The location expected for files dropped from other programs. Its root is "/", so a record's path
// is the absolute path without the leading slash: "/tmp/a.txt" becomes "tmp/a.txt".
Location drop_location()
{
    return Location("drop:/", "/", LOCAL_BACKEND, "/");
}

// Id, backend and root are what the refusal rows vary one at a time. Items at this location are
// not looked up on disk, so a refusal there must come from the payload itself.
const Location CLOUD("cloud", "Cloud Drive", CLOUD_BACKEND, "me");

}  // namespace

class TestStudioDrop : public QObject {
    Q_OBJECT

private:
    // The temporary mime data lives until the end of the return statement, long enough for
    // drop_sources() to read it; the records come back by value.
    QList<DropSource> drop_payload(const QByteArray& data, const QObject* source)
    {
        return drop_sources(*mime_with(MIME, data), host_, source);
    }

    // The usual case: the payload comes from a pane table of the host, so a refusal is not due to
    // its source.
    QList<DropSource> drop_payload(const QJsonObject& object)
    {
        return drop_payload(bytes_of(object), host_.local_list());
    }

    // Passes no source widget, as for a drag that started outside the window.
    QList<DropSource> drop_urls(const QByteArray& uri_list)
    {
        return drop_sources(*mime_with("text/uri-list", uri_list), host_);
    }

    // Shared by all tests and filled once in initTestCase(). Tests only read the tree and the
    // registry, and a test that changed them would affect those that follow.
    TempTree tree_;
    FakeDropHost host_;
    // Default-constructed until initTestCase() sets it, because its root is the temporary tree's
    // path.
    Location fixture_;

private Q_SLOTS:
    // Qt Test runs this once before the first test and its data function, so data rows may use
    // tree_ and fixture_. If it fails, no test runs.
    void initTestCase()
    {
        tree_.make_file("docs/a.txt", "a");
        tree_.make_file("docs/b.txt", "b");
        tree_.make_folder("docs/sub");
        tree_.make_file("home/me/a.txt");
        tree_.make_file("home/me/b.txt");
        // A named pipe exists on disk but is neither a regular file nor a folder, and opening one
        // to read can block. It serves the payload and the URL refusals alike.
        QVERIFY(::mkfifo(QFile::encodeName(tree_.path("pipe")).constData(), 0600) == 0);
        fixture_ = Location("fixture", "Fixture", LOCAL_BACKEND, tree_.path());
        host_.registry().add(fixture_);
    }

    void records_carry_the_registered_location()
    {
        // Id, backend and root match the registered location, while the label and the last two
        // values do not. The records are compared with ones built from fixture_, so the payload's
        // own labels must not come through.
        const Location claimed("fixture", "Forged label", LOCAL_BACKEND, tree_.path(), "Forger", "forged");
        const QList<DropSource> sources =
            drop_payload(payload(claimed, "/docs/", {item("a.txt"), item("sub", true)}));
        // The slashes around "/docs/" are dropped, so the first path is "docs/a.txt".
        const QList<DropSource> expected{DropSource(fixture_, "docs/a.txt", "a.txt", false),
                                         DropSource(fixture_, "docs/sub", "sub", true)};
        QCOMPARE(sources, expected);
        QCOMPARE(sources[0].local_path(), tree_.path("docs/a.txt"));
    }

    void trusts_a_payload_only_from_a_pane_table_data()
    {
        // An index into the widget list of the test: 0 and 1 are the host's tables, 2 is a foreign
        // table and 3 is null.
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("local table") << 0 << true;
        QTest::newRow("cloud table") << 1 << true;
        QTest::newRow("another widget") << 2 << false;
        QTest::newRow("no widget, another program") << 3 << false;
    }

    void trusts_a_payload_only_from_a_pane_table()
    {
        QFETCH(int, source);
        QFETCH(bool, accepted);
        // Has the same class and pane id as the host's left table, so only the identity of the
        // object can tell them apart.
        ui::DraggableTableWidget stranger(PaneId::Left);
        const QList<const QObject*> widgets{host_.local_list(), host_.cloud_list(), &stranger, nullptr};
        const QList<DropSource> sources = drop_payload(bytes_of(payload(fixture_, "docs", {item("a.txt")})),
                                                       widgets[source]);
        QCOMPARE(sources.isEmpty(), !accepted);
    }

    void checks_local_items_on_disk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file") << "b.txt" << true;
        QTest::newRow("deleted after the drag started") << "gone.txt" << false;
    }

    void checks_local_items_on_disk()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // The named item travels with "a.txt", which exists. For "gone.txt" the expected list is
        // empty, not one record long: a single missing item refuses the whole drop.
        QCOMPARE(drop_payload(payload(fixture_, "docs", {item("a.txt"), item(name)})).isEmpty(), !accepted);
    }

    void refuses_a_special_file_in_a_payload()
    {
        // The pipe does exist, so a test for mere existence would let it through.
        QVERIFY(drop_payload(payload(fixture_, "", {item("pipe")})).isEmpty());
    }

    void leaves_cloud_items_unchecked()
    {
        // Nothing exists under this name, and the record is still produced: base folder "bucket"
        // plus the name gives "bucket/nowhere.txt".
        const QList<DropSource> sources = drop_payload(payload(CLOUD, "bucket", {item("nowhere.txt")}));
        QCOMPARE(sources, QList<DropSource>{DropSource(CLOUD, "bucket/nowhere.txt", "nowhere.txt", false)});
    }

    void takes_search_results_at_their_own_paths()
    {
        // With the search flag set, each item's own path counts and the base folder "ignored"
        // plays no part. Backslashes are turned into slashes, so "docs\sub" is expected as
        // "docs/sub".
        const QList<DropSource> sources = drop_payload(payload(
            fixture_, "ignored", {item("a.txt", false, "docs/a.txt"), item("sub", true, "docs\\sub")}, true));
        const QList<DropSource> expected{DropSource(fixture_, "docs/a.txt", "a.txt", false),
                                         DropSource(fixture_, "docs/sub", "sub", true)};
        QCOMPARE(sources, expected);
    }

    void refuses_malformed_payloads_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        const QJsonArray good{item("a.txt")};
        // Replaces the whole location member and leaves the rest valid, so a refusal can be laid
        // to the location alone.
        const auto with_location = [&](const QVariantMap& fields) {
            QJsonObject object = payload(CLOUD, "bucket", good);
            object["location"] = QJsonObject::fromVariantMap(fields);
            return bytes_of(object);
        };
        const auto with_items = [](const QJsonArray& items, bool search_results = false) {
            return bytes_of(payload(CLOUD, "bucket", items, search_results));
        };
        // The name is fixed as "x.txt". A path under test must end in that name, or it is refused
        // for the mismatch and not for the fault meant.
        const auto search = [&](const QString& path) { return with_items({item("x.txt", false, path)}, true); };
        // Removes one top-level member from a valid payload.
        const auto without = [&](const QString& key) {
            QJsonObject object = payload(CLOUD, "bucket", good);
            object.remove(key);
            return bytes_of(object);
        };
        // A complete, valid location with one member too many; unknown members are refused, not
        // skipped.
        QVariantMap extra = CLOUD.to_dict();
        extra["secret"] = "x";
        QJsonObject text_flag = item("a.txt");
        text_flag["is_dir"] = "false";

        // The two controls show that the helpers' payloads pass when undamaged. Without them,
        // every refusal below could have one common, unrelated cause.
        QTest::newRow("control: a valid payload") << with_items(good) << true;
        QTest::newRow("control: a valid search result") << search("dir/x.txt") << true;
        QTest::newRow("unknown location id")
            << bytes_of(payload(Location("elsewhere", "E", CLOUD_BACKEND, "me"), "", good)) << false;
        // Differs from the registered root "me" in the case of one letter, so roots must be
        // compared exactly.
        QTest::newRow("other root") << bytes_of(payload(Location("cloud", "C", CLOUD_BACKEND, "Me"), "", good))
                                    << false;
        QTest::newRow("other backend") << bytes_of(payload(Location("cloud", "C", LOCAL_BACKEND, "/me"), "", good))
                                       << false;
        QTest::newRow("extra location member") << with_location(extra) << false;
        QTest::newRow("unsupported backend")
            << with_location({{"id", "cloud"}, {"label", "C"}, {"backend", "ftp"}, {"root", "me"}}) << false;
        QTest::newRow("location member not text")
            << with_location({{"id", "cloud"}, {"label", 3}, {"backend", "cloud"}, {"root", "me"}}) << false;
        QTest::newRow("name ..") << with_items({item("..")}) << false;
        QTest::newRow("name .") << with_items({item(".")}) << false;
        QTest::newRow("name a/b") << with_items({item("a/b")}) << false;
        // A backslash counts as a separator too, so a name holding one could reach into another
        // folder.
        QTest::newRow("name a\\b") << with_items({item("a\\b")}) << false;
        QTest::newRow("empty name") << with_items({QJsonObject{{"name", ""}, {"is_dir", false}}}) << false;
        // JSON writes this character as an escape, so it gets through the parser. A C string made
        // from the name would end after "a".
        QTest::newRow("name holding U+0000") << with_items({item(QStringLiteral("a") + QChar(u'\0') + "b")})
                                             << false;
        // The good items on either side are refused along with the bad one; there is no partial
        // drop.
        QTest::newRow("one bad item among good ones") << with_items({item("a.txt"), item(".."), item("b.txt")})
                                                      << false;
        QTest::newRow("base folder stepping up") << bytes_of(payload(CLOUD, "bucket/../other", good)) << false;
        // This path and the next two end in "x.txt", so the name matches and the refusal must come
        // from the leading slash, the drive prefix or the step up.
        QTest::newRow("search path /etc/x") << search("/etc/x.txt") << false;
        QTest::newRow("search path C:/x") << search("C:/x.txt") << false;
        QTest::newRow("search path a/../b") << search("a/../x.txt") << false;
        // The reverse case: the path is well formed, but its last part is not the item's name.
        QTest::newRow("search path ending in another name") << search("dir/other.txt") << false;
        // Written out by hand because item() would fill in the name as the path.
        QTest::newRow("search path missing") << with_items({QJsonObject{{"name", "x.txt"}, {"is_dir", false}}}, true)
                                             << false;
        // The byte 0xFF never occurs in valid UTF-8. The replacement hits both the name and the
        // path of the item.
        QTest::newRow("invalid UTF-8") << QByteArray(with_items(good)).replace("a.txt", "a\xff.txt") << false;
        QTest::newRow("not JSON") << QByteArray("{\"items\": [") << false;
        // The valid payload wrapped in an array, so only the top-level type is wrong.
        QTest::newRow("top-level array") << QByteArray("[") + with_items(good) + "]" << false;
        // The brackets balance, so depth is the point here: the input must be turned down without
        // exhausting the stack.
        QTest::newRow("nesting 10,000 deep") << QByteArray(10000, '[') + QByteArray(10000, ']') << false;
        QTest::newRow("is_dir as text") << with_items({text_flag}) << false;
        QTest::newRow("item not an object") << with_items({"a.txt"}) << false;
        QTest::newRow("no items") << without("items") << false;
        QTest::newRow("no location") << without("location") << false;
        QTest::newRow("no path") << without("path") << false;
    }

    void refuses_malformed_payloads()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QCOMPARE(drop_payload(data, host_.local_list()).isEmpty(), !accepted);
    }

    void reads_local_file_urls_into_the_drop_location()
    {
        const QString folder = tree_.path("home/me");
        // Mixes a comment line, two files and a folder, with the CRLF line ends of the URI list
        // format. The records must keep the order of the URLs.
        const QByteArray uri_list = "# dragged from a file manager\r\n" + file_url(folder + "/a.txt") + "\r\n"
                                    + file_url(folder + "/b.txt") + "\r\n" + file_url(tree_.path("docs")) + "\r\n";
        const QString relative = folder.mid(1);
        // The URL of "docs" has no trailing slash, so the folder flag of the third record has to
        // come from the disk.
        const QList<DropSource> expected{DropSource(drop_location(), relative + "/a.txt", "a.txt", false),
                                         DropSource(drop_location(), relative + "/b.txt", "b.txt", false),
                                         DropSource(drop_location(), tree_.path().mid(1) + "/docs", "docs", true)};
        const QList<DropSource> sources = drop_urls(uri_list);
        QCOMPARE(sources, expected);
        // Joining the root "/" with the relative path must give back the absolute path that was
        // dropped.
        QCOMPARE(sources[0].local_path(), folder + "/a.txt");
    }

    void reads_file_urls_of_this_machine_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("localhost") << "localhost";
        QTest::newRow("this machine's name") << QSysInfo::machineHostName();
    }

    void reads_file_urls_of_this_machine()
    {
        QFETCH(QString, host);
        QUrl url = QUrl::fromLocalFile(tree_.path("docs/a.txt"));
        url.setHost(host);
        QCOMPARE(drop_urls(url.toEncoded()).size(), 1);
    }

    void refuses_other_urls_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("web page") << QByteArray("http://example.com/a.txt");
        QTest::newRow("sftp") << QByteArray("sftp://example.com/etc/hosts");
        QTest::newRow("trash") << QByteArray("trash:///a.txt");
        QTest::newRow("other host") << QByteArray("file://otherhost/etc/hosts");
        QTest::newRow("missing file") << file_url(tree_.path("docs/gone.txt"));
        // Exists and is a folder, but has no last path part that could name a record.
        QTest::newRow("the root") << QByteArray("file:///");
        // Exists, but as a device; reading it would never come to an end.
        QTest::newRow("device") << QByteArray("file:///dev/zero");
        QTest::newRow("FIFO") << file_url(tree_.path("pipe"));
        // Written as raw bytes, so the ".." reaches the reader as sent. It is refused for the step
        // up, whatever the path would lead to.
        QTest::newRow("step up") << QByteArray("file:///tmp/../etc/hosts");
    }

    void refuses_other_urls()
    {
        QFETCH(QByteArray, url);
        const QByteArray good = file_url(tree_.path("docs/a.txt"));
        QVERIFY(drop_urls(url).isEmpty());
        // Placed between two good URLs, the bad one must empty the whole result. The lines end in
        // a bare newline here, so that form has to be read as well as CRLF.
        QVERIFY(drop_urls(good + "\n" + url + "\n" + good).isEmpty());
    }

    void prefers_the_pane_payload_over_urls()
    {
        auto mime = mime_with(MIME, bytes_of(payload(fixture_, "docs", {item("a.txt")})));
        mime->add("text/uri-list", file_url(tree_.path("docs/b.txt")));
        // Without a source widget the pane payload is refused, and the reader must not fall back
        // to the URL of "b.txt", which is valid by itself.
        QVERIFY(drop_sources(*mime, host_).isEmpty());
        QCOMPARE(drop_sources(*mime, host_, host_.local_list()).first().name(), QString("a.txt"));
    }

    void ignores_other_formats()
    {
        QMimeData mime;
        // The text is the path of an existing file and the source is a pane table, so the format
        // is the only reason left to ignore it.
        mime.setText(tree_.path("docs/a.txt"));
        QVERIFY(drop_sources(mime, host_, host_.local_list()).isEmpty());
    }

    void refuses_oversized_data_unparsed_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("pane payload") << QString(MIME);
        QTest::newRow("URL list") << "text/uri-list";
    }

    void refuses_oversized_data_unparsed()
    {
        QFETCH(QString, format);
        const qsizetype mib = 1024 * 1024;
        const QByteArray url = file_url(tree_.path("docs/a.txt")) + "\n";
        QByteArray data = format == MIME ? bytes_of(payload(fixture_, "docs", {item("a.txt")})) : url;
        // Pads the data to exactly 100 MiB. Spaces after the closing brace are legal JSON, so the
        // pane payload stays well formed and its size is the reason for the refusal.
        data.append(QByteArray(100 * mib - data.size(), ' '));
        const auto mime = mime_with(format, data);
        QElapsedTimer timer;
        // Started after the data has been built, so the time measured is that of drop_sources()
        // alone.
        timer.start();
        QVERIFY(drop_sources(*mime, host_, host_.local_list()).isEmpty());
        // The time limit is what shows that the size is checked before any parsing; an empty
        // result alone would not tell the two apart.
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    void joins_the_root_and_the_path_parts_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("local_path");
        // A root that already ends in a slash must not produce a double one.
        QTest::newRow("below /") << "/" << "home/me/a.txt" << "/home/me/a.txt";
        QTest::newRow("below a folder") << "/srv/data" << "a/b.txt" << "/srv/data/a/b.txt";
        QTest::newRow("backslash separators") << "/srv" << "a\\b.txt" << "/srv/a/b.txt";
    }

    void joins_the_root_and_the_path_parts()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, local_path);
        // The record is built directly, so none of these paths has to exist. For "a\b.txt" there
        // is no slash to split at and the name is the whole text; local_path() must therefore
        // separate the parts of the path itself.
        const DropSource source(Location("x", "X", LOCAL_BACKEND, root), path, path.section('/', -1), false);
        QCOMPARE(source.local_path(), local_path);
    }
};

CVN_TEST_MAIN(TestStudioDrop)
#include "tst_studio_drop.moc"
