// The pane's location list: its rows, its tool tips, which changes reach the
// window as a user's pick, and rebuilds held back while the list is open.
#include "support/fixtures/test_main.h"

#include "cvn/locations.h"
#include "cvn/ui/location_selector.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QStandardItemModel>

using cvn::Location;
using cvn::ui::LocationSelector;
using cvn::ui::SavedLocationOption;

namespace {

// Stands for a separator row in the expected lists, so no test location may have this text as its
// name.
const QString SEPARATOR = QStringLiteral("---");

// The name given here is not what the list shows: the row reads "Local (/)", and the cloud
// location below reads "Halvorn (live)".
const Location LOCAL(QStringLiteral("local"), QStringLiteral("Local Drive"), QStringLiteral("local"),
                     QStringLiteral("/"));
const Location CLOUD(QStringLiteral("cloud"), QStringLiteral("Cloud Drive"), QStringLiteral("cloud"),
                     QStringLiteral("Yarrow58"));
// The last argument helps to tell local folders apart: this "drive" is listed beside the local
// drive, while the "manual" and "dropbox" folders below, also local, go into the next group.
const Location USB(QStringLiteral("filesystem:usb"), QStringLiteral("USB Stick"), QStringLiteral("local"),
                   QStringLiteral("/media/usb"), {}, QStringLiteral("drive"));
const Location PHOTOS(QStringLiteral("manual:photos"), QStringLiteral("Photos"), QStringLiteral("local"),
                      QStringLiteral("/data/photos"), QStringLiteral("User-added folder"), QStringLiteral("manual"));
const Location DROPBOX(QStringLiteral("filesystem:dropbox"), QStringLiteral("Dropbox"), QStringLiteral("local"),
                       QStringLiteral("/home/ann/Dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox"));
const Location WORK(QStringLiteral("connection:work"), QStringLiteral("Work bucket"), QStringLiteral("cloud"),
                    QStringLiteral("work"), QStringLiteral("Amazon S3"), QStringLiteral("connection"));

// The three values are the id stored with the row, the text shown and the tool tip, which is used
// as it stands.
const SavedLocationOption SAVED_REPORTS{QStringLiteral("saved:0123456789abcdef0123"), QStringLiteral("Reports"),
                                        QStringLiteral("/home/ann/Reports")};
const SavedLocationOption SAVED_CLOUD{QStringLiteral("saved:fedcba9876543210fedc"),
                                      QStringLiteral("Halvorn: designs"), QStringLiteral("Halvorn: /team/designs")};

// Each row's text, "---" for a separator.
QStringList row_texts(const LocationSelector& selector)
{
    QStringList texts;
    for (int row = 0; row < selector.count(); ++row) {
        // QComboBox marks the separators it inserts with this accessible description; their item
        // text is empty and would not tell them apart.
        const bool separator =
            selector.itemData(row, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
        texts.append(separator ? SEPARATOR : selector.itemText(row));
    }
    return texts;
}

bool row_enabled(const LocationSelector& selector, int row)
{
    // Whether a row is enabled is kept in the item, so the general model is cast to the standard
    // item model of a combo box. The row must exist, because item() gives null for one outside the
    // model.
    const auto* rows = qobject_cast<const QStandardItemModel*>(selector.model());
    return rows && rows->item(row)->isEnabled();
}

}  // namespace

class TestLocationSelector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_with_the_local_drive_and_the_cloud()
    {
        // Before any set_locations call the selector has two rows of its own, without a separator,
        // and the cloud row lacks the "(live)" that it gets later. The constructor argument picks
        // the current row.
        LocationSelector selector(QStringLiteral("cloud"));
        QCOMPARE(row_texts(selector), QStringList({QStringLiteral("Local (/)"), QStringLiteral("Halvorn")}));
        QCOMPARE(selector.current_id(), QStringLiteral("cloud"));
        QCOMPARE(selector.objectName(), QStringLiteral("LocationSelector"));
        QCOMPARE(selector.accessibleName(), QStringLiteral("Location"));
        QCOMPARE(selector.toolTip(), QStringLiteral("Halvorn"));
    }

    void rows_group_the_locations_data()
    {
        QTest::addColumn<QList<Location>>("locations");
        QTest::addColumn<QStringList>("unavailable");
        QTest::addColumn<QList<SavedLocationOption>>("saved");
        QTest::addColumn<QStringList>("rows");

        // A separator stands between groups that have rows, never before the first or after the
        // last. Here each group has one row, so two rows need one separator.
        QTest::newRow("local drive and cloud: one separator, no header")
            << QList<Location>{LOCAL, CLOUD} << QStringList{} << QList<SavedLocationOption>{}
            << QStringList{"Local (/)", SEPARATOR, "Halvorn (live)"};
        QTest::newRow("plain local folders, provider folders, then cloud")
            << QList<Location>{LOCAL, USB, PHOTOS, DROPBOX, CLOUD, WORK} << QStringList{}
            << QList<SavedLocationOption>{}
            << QStringList{"Local (/)", "USB Stick", SEPARATOR, "Photos", "Dropbox", SEPARATOR, "Halvorn (live)",
                           "Work bucket"};
        // The header appears only when there are saved folders, and a separator closes their block
        // before the local drive.
        QTest::newRow("saved folders come first under their header")
            << QList<Location>{LOCAL, CLOUD} << QStringList{}
            << QList<SavedLocationOption>{SAVED_REPORTS, SAVED_CLOUD}
            << QStringList{"Saved locations", "Reports", "Halvorn: designs", SEPARATOR, "Local (/)", SEPARATOR,
                           "Halvorn (live)"};
        QTest::newRow("unavailable locations are marked")
            << QList<Location>{LOCAL, PHOTOS, WORK} << QStringList{PHOTOS.id(), WORK.id()}
            << QList<SavedLocationOption>{}
            << QStringList{"Local (/)", SEPARATOR, "Photos (unavailable)", SEPARATOR, "Work bucket (unavailable)"};
        // Dropbox stays ahead of Photos because both belong to the same group and nothing is
        // sorted by name. The groups without rows leave no separator behind.
        QTest::newRow("the order given is kept within a group")
            << QList<Location>{DROPBOX, PHOTOS} << QStringList{} << QList<SavedLocationOption>{}
            << QStringList{"Dropbox", "Photos"};
    }

    void rows_group_the_locations()
    {
        QFETCH(QList<Location>, locations);
        QFETCH(QStringList, unavailable);
        QFETCH(QList<SavedLocationOption>, saved);
        QFETCH(QStringList, rows);
        LocationSelector selector;
        // The braces turn the column's string list into the collection of unavailable ids through
        // its two iterators.
        selector.set_locations(locations, QStringLiteral("local"), {unavailable.begin(), unavailable.end()}, saved);
        QCOMPARE(row_texts(selector), rows);
        if (!saved.isEmpty()) {
            // Row 0 is the header. It is disabled and carries no id, so it cannot be picked and a
            // search for a location's id does not find it.
            QVERIFY(!row_enabled(selector, 0));
            QVERIFY(selector.itemData(0).toString().isEmpty());
        }
    }

    void rows_carry_their_ids_and_tool_tips()
    {
        LocationSelector selector;
        selector.set_locations({LOCAL, PHOTOS}, PHOTOS.id(), {PHOTOS.id()}, {SAVED_REPORTS});
        // Rows are found by id because headers and separators shift the positions. Here they are
        // the header, Reports, a separator, Local, a separator and Photos, which puts Photos in
        // row 5 although it is the second location passed.
        const int photos = selector.findData(PHOTOS.id());
        // The first line is the row text with its mark, the second the path and the third the
        // location's last argument, not the "User-added folder" before it.
        QCOMPARE(selector.itemData(photos, Qt::ToolTipRole).toString(),
                 QStringLiteral("Photos (unavailable)\n/data/photos\nmanual"));
        QCOMPARE(selector.itemData(selector.findData(SAVED_REPORTS.id), Qt::ToolTipRole).toString(),
                 SAVED_REPORTS.tooltip);
        QCOMPARE(selector.current_id(), PHOTOS.id());
        QCOMPARE(selector.toolTip(), QStringLiteral("Photos (unavailable)\n/data/photos\nmanual"));

        // The selector's own tool tip follows the current row, so it must change along with the
        // selection, even when code makes the change.
        selector.set_location(SAVED_REPORTS.id);
        QCOMPARE(selector.current_id(), SAVED_REPORTS.id);
        QCOMPARE(selector.toolTip(), SAVED_REPORTS.tooltip);
    }

    // "Ghost (local/mounted) (unav": a text too long for the selector ends in
    // an ellipsis, the whole of it in the tool tip; a short one shows whole.
    void a_long_text_is_elided_with_the_whole_text_as_tool_tip()
    {
        const Location ghost(QStringLiteral("manual:ghost"), QStringLiteral("Ghost (local/mounted)"),
                             QStringLiteral("local"), QStringLiteral("/mnt/ghost"), QStringLiteral("manual"));
        LocationSelector selector;
        selector.set_locations({LOCAL, ghost}, ghost.id(), {ghost.id()}, {});
        // At 150 pixels the 35 characters of the row text do not fit, while "Local (/)" does, so
        // one width serves both halves of the test.
        selector.setFixedWidth(150);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        const QString whole = QStringLiteral("Ghost (local/mounted) (unavailable)");
        QVERIFY2(selector.shown_text().endsWith(QChar(0x2026)), qPrintable(selector.shown_text()));
        // Chopping one character removes the ellipsis; what remains must be the start of the whole
        // text, which shows that the cut is at the end and not in the middle.
        QVERIFY(whole.startsWith(selector.shown_text().chopped(1)));
        // The line break after the text proves that the first line of the tool tip is complete.
        QVERIFY(selector.toolTip().startsWith(whole + QLatin1Char('\n')));
        selector.set_location(LOCAL.id());
        QCOMPARE(selector.shown_text(), selector.currentText());
    }

    void a_tool_tip_that_looks_like_markup_is_shown_as_text()
    {
        // Both the name and the path hold tags, since both go into the tool tip, which Qt would
        // otherwise take for rich text.
        const Location odd(QStringLiteral("manual:odd"), QStringLiteral("<b>bold</b>"), QStringLiteral("local"),
                           QStringLiteral("/data/<b>bold</b>"), QStringLiteral("User-added folder"));
        LocationSelector selector;
        selector.set_locations({odd}, odd.id(), {}, {});
        QVERIFY2(selector.toolTip().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")), qPrintable(selector.toolTip()));
    }

    void a_current_id_without_a_row_leaves_the_first_location_current()
    {
        LocationSelector selector;
        // No row has the id "cloud", and row 0 is the disabled header, so the choice must fall on
        // row 1, the saved folder, and not simply on the first row.
        selector.set_locations({LOCAL, PHOTOS}, QStringLiteral("cloud"), {}, {SAVED_REPORTS});
        QCOMPARE(selector.current_id(), SAVED_REPORTS.id);
        // The saved folder that was current is gone too, so nothing of the earlier selection can
        // be kept. Photos, the first location passed, becomes current.
        selector.set_locations({PHOTOS, LOCAL}, QStringLiteral("gone"), {}, {});
        QCOMPARE(selector.current_id(), PHOTOS.id());
    }

    void changes_made_in_code_emit_nothing()
    {
        LocationSelector selector;
        // Rebuilding the rows and moving the selection change the combo box's current index, yet
        // none of that may reach the window as a user's pick.
        QSignalSpy picked(&selector, &LocationSelector::locationChanged);
        selector.set_locations({LOCAL, PHOTOS, CLOUD}, PHOTOS.id(), {}, {SAVED_REPORTS});
        // This call drops Photos, the current row, so the selection is forced to move, still
        // without a signal.
        selector.set_locations({LOCAL, CLOUD}, QStringLiteral("cloud"), {}, {});
        selector.set_location(QStringLiteral("local"));
        QCOMPARE(selector.current_id(), QStringLiteral("local"));
        QCOMPARE(picked.count(), 0);
    }

    void a_pick_from_the_list_emits_its_id_also_for_the_current_row()
    {
        LocationSelector selector;
        selector.set_locations({LOCAL, PHOTOS, CLOUD}, PHOTOS.id(), {}, {});
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QSignalSpy picked(&selector, &LocationSelector::locationChanged);

        // Photos is already current, so the index does not change, and a signal tied to index
        // changes would stay silent. The pick must still be reported.
        pick_current_row_from_the_list(selector);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), PHOTOS.id());

        selector.set_location(QStringLiteral("cloud"));
        pick_current_row_from_the_list(selector);
        // A count of two also proves that the set_location call between the picks emitted nothing.
        QCOMPARE(picked.count(), 2);
        QCOMPARE(picked.at(1).at(0).toString(), QStringLiteral("cloud"));
    }

    void rebuilds_while_the_list_is_open_wait_and_only_the_newest_applies_once()
    {
        LocationSelector selector;
        selector.set_locations({LOCAL, CLOUD}, QStringLiteral("local"), {}, {});
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        const QStringList before = row_texts(selector);
        // Clearing a combo box removes its rows in one step, so each rebuild of a filled list
        // counts once here. The spy is bound to this model, so the selector has to keep the same
        // model when it rebuilds.
        QSignalSpy rebuilt(selector.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy picked(&selector, &LocationSelector::locationChanged);

        selector.showPopup();
        QVERIFY(selector.view()->isVisible());
        selector.set_locations({LOCAL, PHOTOS, CLOUD}, PHOTOS.id(), {}, {});
        // The newer request replaces the waiting one as a whole: its locations, its current id and
        // its unavailable ids. Photos from the first request must never appear.
        selector.set_locations({LOCAL, USB, CLOUD}, USB.id(), {CLOUD.id()}, {});
        QCOMPARE(row_texts(selector), before);
        QCOMPARE(rebuilt.count(), 0);

        // Closing the list only schedules the waiting rebuild, so the rows are still the old ones
        // when hidePopup returns.
        selector.hidePopup();
        QCOMPARE(row_texts(selector), before);  // applied on the next turn of the event loop
        QTRY_COMPARE(row_texts(selector),
                     QStringList({"Local (/)", "USB Stick", SEPARATOR, "Halvorn (live) (unavailable)"}));
        QCOMPARE(selector.current_id(), USB.id());
        // The extra wait gives a second rebuild, if one were queued for the older request, time to
        // run and raise the count above one.
        QTest::qWait(20);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(picked.count(), 0);

        // With the list closed again, set_locations takes effect before it returns, so the rows
        // are compared without waiting.
        selector.set_locations({LOCAL}, QStringLiteral("local"), {}, {});
        QCOMPARE(row_texts(selector), QStringList({"Local (/)"}));
    }

    void closing_the_list_without_a_pending_rebuild_changes_nothing()
    {
        LocationSelector selector;
        selector.set_locations({LOCAL, CLOUD}, QStringLiteral("cloud"), {}, {});
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QSignalSpy rebuilt(selector.model(), &QAbstractItemModel::rowsRemoved);
        selector.showPopup();
        selector.hidePopup();
        // The wait lets the event loop turn, since a rebuild started by closing the list would
        // only show up then.
        QTest::qWait(20);
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(selector.current_id(), QStringLiteral("cloud"));
    }

private:
    // Opens the list and presses Return on its highlighted row, as a user does.
    static void pick_current_row_from_the_list(LocationSelector& selector)
    {
        // QVERIFY leaves only the function it stands in, so a failure here is recorded but the
        // calling test goes on to its next line.
        selector.showPopup();
        QVERIFY(selector.view()->isVisible());
        // Return picks the row that is current in the view, so that row is set to the selector's
        // own current row first, and the pick does not depend on what the popup highlights when it
        // opens.
        selector.view()->setCurrentIndex(selector.model()->index(selector.currentIndex(), 0));
        QTest::keyClick(selector.view(), Qt::Key_Return);
        // The popup must be gone before the caller goes on, because changes to the locations wait
        // while it is open and a second pick has to open it afresh.
        QTRY_VERIFY(!selector.view()->isVisible());
    }
};

CVN_TEST_MAIN(TestLocationSelector)
#include "tst_location_selector.moc"
