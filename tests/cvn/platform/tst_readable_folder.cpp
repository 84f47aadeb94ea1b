// The test every discovered folder and drive passes before it is offered.
#include "cvn/platform/readable_folder.h"

#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

// Covers what must pass, namely a folder with content, an empty one and a link to a folder, and
// what must not.
class TestReadableFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tells_folders_that_can_be_browsed()
    {
        cvn::test::TempTree tree;
        tree.make_file("full/a.txt", "a");
        tree.make_folder("empty");
        // The link is judged by what it leads to, so it passes like the folder itself.
        QVERIFY(QFile::link(tree.path("full"), tree.path("link")));
        const QString file = tree.make_file("file.txt", "x");

        QVERIFY(cvn::platform::is_readable_folder(tree.path("full")));
        QVERIFY(cvn::platform::is_readable_folder(tree.path("empty")));
        QVERIFY(cvn::platform::is_readable_folder(tree.path("link")));
        QVERIFY(!cvn::platform::is_readable_folder(file));
        // A missing path gives a plain false, like the file above, and not an exception.
        QVERIFY(!cvn::platform::is_readable_folder(tree.path("missing")));
    }
};

CVN_TEST_MAIN(TestReadableFolder)
#include "tst_readable_folder.moc"
