// Which drops each Studio takes: its suffix set, files only (Bundra takes
// folders too), archives to extract from one location, and nothing while it
// is busy or for the calculator.
#include "window/studio_host/studio_drop_rules.h"

#include "support/fixtures/test_main.h"

using cvn::DropSource;
using cvn::Location;

namespace {

// The two local places differ in both id and root, and the third is in the cloud, so a row can mix
// sources from one location or from two.
const Location LEFT_FOLDER{"manual:aaaa", "Left", "local", "/data/left"};
const Location OTHER_FOLDER{"manual:bbbb", "Other", "local", "/data/other"};
const Location CLOUD{"cloud", "Cloud Drive", "cloud", "Yarrow58"};

// The name doubles as the path, which puts the file at the root of its location; the last argument
// says it is no folder.
DropSource file(const QString& name, const Location& location = LEFT_FOLDER)
{
    return DropSource(location, name, name, false);
}

// A folder may carry a file's suffix, as in "photos.png", so a row can show that the folder flag
// counts and not the name.
DropSource folder(const QString& name, const Location& location = LEFT_FOLDER)
{
    return DropSource(location, name, name, true);
}

}  // namespace

// QTest needs a metatype for a column's type before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(QList<cvn::DropSource>)

class TestStudioDropRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_kind_takes_what_it_can_use_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<DropSource>>("sources");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("accepted");

        // The capital suffix and the cloud source both pass: suffixes match whatever their case,
        // and images may come from two locations at once.
        QTest::newRow("images on image") << "image" << QList{file("a.png"), file("b.JPG", CLOUD)} << false << true;
        // One unusable file refuses the whole drop; the good one is not taken alone.
        QTest::newRow("a text file on image") << "image" << QList{file("a.png"), file("b.txt")} << false << false;
        QTest::newRow("folder on image") << "image" << QList{folder("photos.png")} << false << false;
        QTest::newRow("documents on convert") << "convert" << QList{file("a.docx"), file("b.png")} << false << true;
        QTest::newRow("a PDF on convert") << "convert" << QList{file("a.pdf")} << false << false;
        QTest::newRow("folder on convert") << "convert" << QList{folder("docs")} << false << false;
        QTest::newRow("PDF and Word on edit") << "edit" << QList{file("a.PDF"), file("b.docx")} << false << true;
        QTest::newRow("an image on edit") << "edit" << QList{file("a.png")} << false << false;
        QTest::newRow("folder on edit") << "edit" << QList{folder("a.pdf")} << false << false;
        QTest::newRow("folder on zip") << "zip" << QList{folder("docs")} << false << true;
        QTest::newRow("two zips from one location")
            << "zip" << QList{file("a.zip"), file("b.zip")} << false << true;
        // When every source is an archive to extract, they must share one location.
        QTest::newRow("two zips from two locations")
            << "zip" << QList{file("a.zip"), file("b.zip", OTHER_FOLDER)} << false << false;
        // A folder named a.zip is no archive, so this drop is not all archives and the rule of one
        // location does not apply.
        QTest::newRow("a zip folder and a zip from two locations")
            << "zip" << QList{folder("a.zip"), file("b.zip", OTHER_FOLDER)} << false << true;
        QTest::newRow(".ZIP and .txt from two locations")
            << "zip" << QList{file("a.ZIP"), file("b.txt", OTHER_FOLDER)} << false << true;
        QTest::newRow("anything on calc") << "calc" << QList{file("a.png")} << false << false;
        QTest::newRow("busy image") << "image" << QList{file("a.png")} << true << false;
        QTest::newRow("busy zip") << "zip" << QList{folder("docs")} << true << false;
        // Zip takes files of any suffix, yet an empty list must still be refused; a bare check
        // that every source fits would pass it.
        QTest::newRow("nothing on zip") << "zip" << QList<DropSource>{} << false << false;
        QTest::newRow("nothing on image") << "image" << QList<DropSource>{} << false << false;
        QTest::newRow("an unknown kind") << "music" << QList{file("a.png")} << false << false;
    }

    void each_kind_takes_what_it_can_use()
    {
        QFETCH(QString, kind);
        QFETCH(QList<DropSource>, sources);
        QFETCH(bool, busy);
        QFETCH(bool, accepted);
        QCOMPARE(cvn::accepts_sources(kind, sources, busy), accepted);
    }
};

CVN_TEST_MAIN(TestStudioDropRules)
#include "tst_studio_drop_rules.moc"
