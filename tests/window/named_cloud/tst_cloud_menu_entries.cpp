// A connection pane's menu as one table of the pane's states: read-only or
// writable, bucket list, in a bucket, in Trash, searching, none, one or many
// selected, file or folder, clipboard empty or not.
#include "window/named_cloud/cloud_menu_entries.h"

#include "support/fixtures/test_main.h"

using namespace cvn;

// Qt requires this at global scope and before the type's first use in QTest::addColumn, so it
// stands ahead of the unnamed namespace.
Q_DECLARE_METATYPE(cvn::CloudMenuState)

namespace {

// Fields not set here keep the defaults of CloudMenuState. One selected without `single_file`
// stands for a folder, as in state(true, 1).
CloudMenuState state(bool writable, int selected, bool single_file = false)
{
    CloudMenuState made;
    made.writable = writable;
    made.selected = selected;
    made.single_file = single_file;
    return made;
}

// Takes the state by value and gives back the changed copy, so calls can be nested to combine
// several conditions in one row.
CloudMenuState with(CloudMenuState made, const std::function<void(CloudMenuState&)>& change)
{
    change(made);
    return made;
}

// The texts in order, a disabled entry marked "(off)".
QStringList shown(const QList<CloudMenuEntry>& entries)
{
    // The mark puts the enabled flag into the text, so one comparison of string lists covers
    // texts, order and flags together.
    QStringList texts;
    for (const CloudMenuEntry& entry : entries)
        texts.append(entry.enabled ? entry.text : entry.text + QStringLiteral(" (off)"));
    return texts;
}

// These three stand next to each other in every row that offers them enabled, so the rows below
// add them as one block.
const QStringList FOLDER_TOOLS{"Upload files…", "Upload folder…", "Create folder…"};

}  // namespace

class TestCloudMenuEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entries_follow_the_pane_data()
    {
        QTest::addColumn<CloudMenuState>("pane");
        QTest::addColumn<QStringList>("entries");
        const auto full_clipboard = [](CloudMenuState& s) { s.clipboard_empty = false; };
        // Reads `selected`, so the number must already be set when this is applied. With
        // state(true, 1) the selection counts as a bucket; with state(true, 0) it does not.
        const auto at_bucket_list = [](CloudMenuState& s) {
            s.bucket_list = true;
            s.selection_has_bucket = s.selected > 0;
        };
        const auto in_trash = [](CloudMenuState& s) { s.in_trash = true; };

        QTest::newRow("read-only, nothing selected") << state(false, 0) << QStringList{"View Cloud Trash"};
        // The clipboard is full, yet Paste is missing, because a read-only pane takes nothing in.
        QTest::newRow("read-only, one file")
            << with(state(false, 1, true), full_clipboard)
            << QStringList{"Open / Download", "Copy", "View Cloud Trash"};
        QTest::newRow("read-only, one folder") << state(false, 1) << QStringList{"Copy", "View Cloud Trash"};
        QTest::newRow("read-only, many") << state(false, 3) << QStringList{"Copy", "View Cloud Trash"};
        // A selected bucket offers neither Copy nor the Trash entry, so the menu is empty.
        QTest::newRow("read-only, bucket list, a bucket selected")
            << with(state(false, 1), at_bucket_list) << QStringList{};
        QTest::newRow("read-only, in Trash, one file")
            << with(state(false, 1, true), in_trash) << QStringList{"Open / Download", "View Cloud Trash"};
        // Even a writable pane with a full clipboard has no Paste here, as there is no bucket to
        // paste into.
        QTest::newRow("writable, bucket list, nothing selected, clipboard full")
            << with(with(state(true, 0), at_bucket_list), full_clipboard) << QStringList{};
        QTest::newRow("writable, bucket list, a bucket selected")
            << with(with(state(true, 1), at_bucket_list), full_clipboard) << QStringList{};
        QTest::newRow("writable, in a bucket, nothing selected")
            << state(true, 0) << FOLDER_TOOLS + QStringList{"View Cloud Trash"};
        QTest::newRow("writable, nothing selected, clipboard full")
            << with(state(true, 0), full_clipboard) << QStringList{"Paste"} + FOLDER_TOOLS + QStringList{"View Cloud Trash"};
        // The longest menu outside a search; it fixes the order that the shorter ones are cut
        // from.
        QTest::newRow("writable, one file, clipboard full")
            << with(state(true, 1, true), full_clipboard)
            << QStringList{"Open / Download", "Copy", "Cut / Move", "Paste"} + FOLDER_TOOLS
                   + QStringList{"Rename…", "Move to Cloud Trash", "View Cloud Trash"};
        // A folder loses Open / Download, and an empty clipboard removes Paste.
        QTest::newRow("writable, one folder")
            << state(true, 1)
            << QStringList{"Copy", "Cut / Move"} + FOLDER_TOOLS
                   + QStringList{"Rename…", "Move to Cloud Trash", "View Cloud Trash"};
        // Rename needs exactly one selected entry, so several lose it but can still be moved to
        // Trash together.
        QTest::newRow("writable, many")
            << state(true, 4)
            << QStringList{"Copy", "Cut / Move"} + FOLDER_TOOLS + QStringList{"Move to Cloud Trash", "View Cloud Trash"};
        QTest::newRow("writable, in Trash, nothing selected, clipboard full")
            << with(with(state(true, 0), in_trash), full_clipboard) << QStringList{"View Cloud Trash"};
        // In Trash, a selection gets its own two entries in place of copying, cutting and
        // renaming, and a full clipboard does not bring Paste.
        QTest::newRow("writable, in Trash, two selected")
            << with(with(state(true, 2), in_trash), full_clipboard)
            << QStringList{"Restore from Cloud Trash", "Permanently Delete…", "View Cloud Trash"};
        QTest::newRow("writable, searching, one file, clipboard full")
            << with(with(state(true, 1, true), full_clipboard), [](CloudMenuState& s) { s.searching = true; })
            << QStringList{"Open / Download", "Copy", "Cut / Move", "Paste into searched folder"} + FOLDER_TOOLS
                   + QStringList{"Rename…", "Move to Cloud Trash", "View Cloud Trash"};
        // Results below buckets are no buckets, but the pane is still the root.
        QTest::newRow("writable, searching the bucket list, results in buckets")
            << with(state(true, 2), [](CloudMenuState& s) {
                   s.searching = true;
                   s.bucket_list = true;
               })
            << QStringList{"Copy", "Cut / Move", "Move to Cloud Trash"};
        // Unavailable uploads stay in the menu as disabled entries, while Create folder is
        // unaffected.
        QTest::newRow("writable, uploads not in this build")
            << with(state(true, 0), [](CloudMenuState& s) { s.uploads_available = false; })
            << QStringList{"Upload files… (off)", "Upload folder… (off)", "Create folder…", "View Cloud Trash"};
    }
    void entries_follow_the_pane()
    {
        QFETCH(CloudMenuState, pane);
        QFETCH(QStringList, entries);
        QCOMPARE(shown(cloud_menu_entries(pane)), entries);
    }
};

CVN_TEST_MAIN(TestCloudMenuEntries)
#include "tst_cloud_menu_entries.moc"
