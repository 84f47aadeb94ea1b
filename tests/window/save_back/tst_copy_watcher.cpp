// What the watcher tells of an editable copy: each way an editor changes it
// is told, also after a rename-over or a delete ended the copy's own watch,
// and other files of its folder tell nothing.
#include "window/save_back/copy_watcher.h"

#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/test_main.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

using cvn::test::write_in_place;

namespace {

// Drives CopyWatcher through the changes an editor can make to a file and checks its `changed`
// signal after each one. Each data row is a list of change names and a parallel list of expected
// answers; `change` turns a name into real file operations, and the case walks both lists by index
// with one watcher. The copy has to exist before `watch` is called, and the watcher is not told to
// watch again between changes, so later steps show whether it is still following the path.
const QString COPY = QStringLiteral("notes.txt");

// One change of the copy's folder, by name.
bool change(const QTemporaryDir& folder, const QString& what)
{
    const QString copy = folder.filePath(COPY);
    const auto rename = [](const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    if (what == "write in place")
        return write_in_place(copy, "written in place");
    // The new text goes to a hidden side file that then replaces the copy in one step, so the path
    // leads to a different file than the one watched at the start.
    if (what == "rename over")
        return write_in_place(folder.filePath(".goutputstream-QW12ER"), "renamed over")
               && rename(folder.filePath(".goutputstream-QW12ER"), copy);
    if (what == "delete")
        return QFile::remove(copy);
    if (what == "create")
        return write_in_place(copy, "made again");
    if (what == "side file")
        return write_in_place(folder.filePath(".~lock." + COPY + "#"), "lock");
    // A misspelt change name in a data row ends here and fails the caller's QVERIFY instead of
    // passing as a change that was not told.
    return false;
}

}  // namespace

class TestCopyWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_change_of_the_copy_is_told_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QList<bool>>("told");  // after each change
        QTest::newRow("write in place, twice") << QStringList{"write in place", "write in place"}
                                               << QList<bool>{true, true};
        QTest::newRow("rename over, then write in place")
            << QStringList{"rename over", "write in place"} << QList<bool>{true, true};
        QTest::newRow("rename over twice") << QStringList{"rename over", "rename over"} << QList<bool>{true, true};
        QTest::newRow("delete, then create, then write")
            << QStringList{"delete", "create", "write in place"} << QList<bool>{true, true, true};
        QTest::newRow("a side file beside the copy") << QStringList{"side file", "write in place"}
                                                     << QList<bool>{false, true};
    }

    void each_change_of_the_copy_is_told()
    {
        QFETCH(QStringList, changes);
        QFETCH(QList<bool>, told);
        QTemporaryDir folder;
        QVERIFY(write_in_place(folder.filePath(COPY), "first"));
        cvn::CopyWatcher watcher;
        watcher.watch(folder.filePath(COPY));
        QSignalSpy changed(&watcher, &cvn::CopyWatcher::changed);

        for (qsizetype i = 0; i < changes.size(); ++i) {
            // Signals left from the previous change must not count for this one.
            changed.clear();
            QVERIFY(change(folder, changes[i]));
            if (told[i]) {
                QVERIFY2(changed.wait(5000), qPrintable(changes[i]));
                QCOMPARE(changed.first().first().toString(), folder.filePath(COPY));
            } else {
                // Silence can only be shown by waiting a fixed time; the write in place that
                // follows in the same row proves the watcher was still working.
                QTest::qWait(200);
                QVERIFY2(changed.isEmpty(), qPrintable(changes[i]));
            }
            // The folder's signals of the same change come in as well.
            QTest::qWait(50);
        }
    }
};

CVN_TEST_MAIN(TestCopyWatcher)
#include "tst_copy_watcher.moc"
