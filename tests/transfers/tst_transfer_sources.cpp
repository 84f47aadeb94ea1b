// The source paths of pane rows and search results, and the test that lets
// items found inside buckets leave the cloud's top level.
#include "transfers/transfer_sources.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

using cvn::TransferItem;

namespace {

// The two paths serve different tests: result_item_path() is tried with `path`, and the test for
// buckets with `source_path`.
TransferItem row(const QString& name, const QString& path, const QString& source_path = {})
{
    TransferItem item;
    item.name = name;
    item.path = path;
    item.source_path = source_path;
    return item;
}

}  // namespace

class TestTransferSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_folder_row_is_its_folder_joined_with_its_name()
    {
        // With the last argument false the item counts as a pane row, so its own path is left out.
        // The folder's closing slash is not doubled, and in the next check an empty folder adds no
        // leading slash.
        QCOMPARE(cvn::result_item_path(QStringLiteral("bucket/in/"), row("a.txt", "ignored"), false),
                 QStringLiteral("bucket/in/a.txt"));
        QCOMPARE(cvn::result_item_path(QString(), row("a.txt", {}), false), QStringLiteral("a.txt"));
    }

    // An empty `expected` marks a path that must be refused. The valid ones come back with forward
    // slashes and no leading one.
    void a_search_result_needs_a_valid_path_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nested") << "a.txt" << "/photos/2024/a.txt" << "photos/2024/a.txt";
        QTest::newRow("backslashes") << "a.txt" << "home\\docs\\a.txt" << "home/docs/a.txt";
        QTest::newRow("empty") << "a.txt" << "" << "";
        QTest::newRow("parent step") << "a.txt" << "photos/../a.txt" << "";
        QTest::newRow("empty step") << "a.txt" << "photos//a.txt" << "";
        // The last step of the path has to be the item's own name: b.txt is not a.txt.
        QTest::newRow("another name at the end") << "a.txt" << "photos/b.txt" << "";
    }

    void a_search_result_needs_a_valid_path()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        try {
            QCOMPARE(cvn::result_item_path(QStringLiteral("ignored"), row(name, path), true), expected);
            // If a bad path came back as empty text instead of throwing, it would equal the empty
            // `expected` above. This line catches that case.
            QVERIFY(!expected.isEmpty());
        } catch (const cvn::ValueError& error) {
            QVERIFY(expected.isEmpty());
            QCOMPARE(error.message(),
                     QStringLiteral("This search result has no valid source path. Refresh the search and try again."));
        }
    }

    void items_inside_buckets_may_leave_the_top_level_data()
    {
        QTest::addColumn<QStringList>("source_paths");
        QTest::addColumn<bool>("inside");
        // Slashes at either end do not matter: "/docs/2024/x/" still names something below the
        // bucket docs.
        QTest::newRow("objects in buckets") << QStringList{"photos/a.jpg", "/docs/2024/x/"} << true;
        // One item is enough to refuse the selection: "docs" is a bucket with nothing behind it,
        // although photos/a.jpg would pass.
        QTest::newRow("a bucket itself") << QStringList{"photos/a.jpg", "docs"} << false;
        QTest::newRow("no source path (a bucket row)") << QStringList{""} << false;
        QTest::newRow("a parent step") << QStringList{"photos/../a.jpg"} << false;
    }

    void items_inside_buckets_may_leave_the_top_level()
    {
        QFETCH(QStringList, source_paths);
        QFETCH(bool, inside);
        QList<TransferItem> items;
        for (const QString& path : source_paths)
            items.push_back(row(QStringLiteral("x"), {}, path));
        QCOMPARE(cvn::every_source_inside_a_bucket(items), inside);
    }
};

CVN_TEST_MAIN(TestTransferSources)
#include "tst_transfer_sources.moc"
