/*
 * Fills a combo box with rows that carry a location id as item data and reports the id of the row
 * the user picks. A new set of rows goes from set_locations straight to rebuild, or waits in
 * pending_ while the list is open; hidePopup then starts a zero-length timer, and apply_pending
 * does the rebuild. The header and the separators carry no id, which is how picking and the
 * fallback row tell them from real choices. Changes made by the code run with signals blocked, so
 * set_location refreshes the tool tip itself.
 */
#include "cvn/ui/location_selector.h"

#include "cvn/locations.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/version.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace cvn::ui {
namespace {

constexpr int SELECTOR_HEIGHT_PX = 30;
constexpr int SELECTOR_MIN_WIDTH_PX = 145;
constexpr int SELECTOR_MAX_WIDTH_PX = 245;
constexpr int SELECTOR_CONTENTS_CHARACTERS = 18;

// 0: the local drive and other plain local folders; 1: local folders that a
// provider exposes (sync folders, user-added folders, the offline backup);
// 2: cloud locations.
int group_of(const Location& location)
{
    // Tested first, so a cloud location that also names a provider still lands in group 2.
    if (location.is_cloud())
        return 2;
    return location.provider_name().isEmpty() ? 0 : 1;
}

QString row_text(const Location& location, bool unavailable)
{
    QString text;
    // The two built-in ids get fixed texts whatever their label says. An unavailable cloud row
    // ends in "(live) (unavailable)".
    if (location.id() == LOCAL_ID)
        text = QLatin1String(platform::LOCAL_DRIVE_TEXT);
    else if (location.id() == CLOUD_ID)
        text = QStringLiteral("%1 (live)").arg(QLatin1String(CLOUD_SERVICE_NAME));
    else
        text = location.label();
    if (unavailable)
        text += QStringLiteral(" (unavailable)");
    return text;
}

}  // namespace

LocationSelector::LocationSelector(const QString& default_id, QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("LocationSelector"));
    setAccessibleName(QStringLiteral("Location"));
    setFixedHeight(SELECTOR_HEIGHT_PX);
    setMinimumWidth(SELECTOR_MIN_WIDTH_PX);
    setMaximumWidth(SELECTOR_MAX_WIDTH_PX);
    setMinimumContentsLength(SELECTOR_CONTENTS_CHARACTERS);
    // The size hint follows the 18 characters set above, not the longest row, so a long label
    // cannot widen the selector.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    popup_refresh_.setSingleShot(true);
    popup_refresh_.setInterval(0);
    connect(&popup_refresh_, &QTimer::timeout, this, &LocationSelector::apply_pending);
    // `activated` comes only from the user, also for the row already current.
    connect(this, &QComboBox::activated, this, [this](int row) {
        const QString id = itemData(row).toString();
        if (!id.isEmpty())
            Q_EMIT locationChanged(id);
    });
    connect(this, &QComboBox::currentIndexChanged, this, &LocationSelector::refresh_tool_tip);

    {
        // The first row added to an empty combo box becomes current, which would signal a change
        // before the default is chosen.
        const QSignalBlocker blocker(this);
        addItem(QLatin1String(platform::LOCAL_DRIVE_TEXT), LOCAL_ID);
        addItem(QLatin1String(CLOUD_SERVICE_NAME), CLOUD_ID);
    }
    set_location(default_id);
}

QString LocationSelector::current_id() const
{
    return currentData().toString();
}

void LocationSelector::set_location(const QString& id)
{
    // An empty id, or one without a row, leaves the current row as it is.
    const int row = id.isEmpty() ? -1 : findData(id);
    if (row >= 0) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(row);
    }
    // The blocked signal has not refreshed the tip, and after a rebuild the same row number may
    // carry another one.
    refresh_tool_tip();
}

void LocationSelector::set_locations(const QList<Location>& locations, const QString& current_id,
                                     const QSet<QString>& unavailable_ids,
                                     const QList<SavedLocationOption>& saved_options)
{
    EntrySet entries{locations, current_id, unavailable_ids, saved_options};
    if (popup_open_) {
        pending_ = std::move(entries);
        return;
    }
    rebuild(entries);
}

void LocationSelector::rebuild(const EntrySet& entries)
{
    {
        const QSignalBlocker blocker(this);
        clear();
        if (!entries.saved_options.isEmpty()) {
            addItem(QStringLiteral("Saved locations"));
            // A disabled row cannot be picked from the list.
            if (auto* rows = qobject_cast<QStandardItemModel*>(model()))
                rows->item(count() - 1)->setEnabled(false);
            for (const SavedLocationOption& option : entries.saved_options)
                add_row(option.label, option.id, option.tooltip);
            insertSeparator(count());
        }
        // -1 means no location yet. A separator goes in only where neighbours differ: groups 0, 1,
        // 1, 2 get one before the second location and one before the fourth.
        int group = -1;
        for (const Location& location : entries.locations) {
            const int location_group = group_of(location);
            if (group >= 0 && location_group != group)
                insertSeparator(count());
            group = location_group;
            const QString text = row_text(location, entries.unavailable_ids.contains(location.id()));
            add_row(text, location.id(),
                    QStringList{text, location.root(), location.discovery_source()}.join(QLatin1Char('\n')));
        }
        // The header is no choice: without a row for the current id, the first
        // location the user could pick stands in.
        setCurrentIndex(first_selectable_row());
    }
    set_location(entries.current_id);
}

void LocationSelector::add_row(const QString& text, const QString& id, const QString& tooltip)
{
    addItem(text, id);
    setItemData(count() - 1, plain_tool_tip(tooltip), Qt::ToolTipRole);
}

int LocationSelector::first_selectable_row() const
{
    for (int row = 0; row < count(); ++row) {
        if (!itemData(row).toString().isEmpty())
            return row;
    }
    return -1;
}

void LocationSelector::refresh_tool_tip()
{
    const int row = currentIndex();
    // The constructor's two rows have no tip of their own, so their text stands in.
    const QString tip = itemData(row, Qt::ToolTipRole).toString();
    setToolTip(tip.isEmpty() ? plain_tool_tip(itemText(row)) : tip);
}

QString LocationSelector::shown_text() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
}

// As QComboBox paints itself, with the label elided instead of cut off.
void LocationSelector::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void LocationSelector::showPopup()
{
    // When the list reopens before the timer has fired, a held set goes on waiting for the next
    // close.
    popup_refresh_.stop();
    popup_open_ = true;
    QComboBox::showPopup();
    // The base opens nothing for an empty list, and then no hidePopup follows.
    if (!view()->isVisible())
        popup_open_ = false;
}

void LocationSelector::hidePopup()
{
    QComboBox::hidePopup();
    // Qt can hide the list before it emits `activated`, so the rebuild waits for the event loop;
    // done here, it would replace the rows while the picked row number is still to be looked up.
    // popup_open_ stays true until then, so a set arriving in between is held as well.
    if (popup_open_)
        popup_refresh_.start();
}

void LocationSelector::apply_pending()
{
    popup_open_ = false;
    if (!pending_)
        return;
    const EntrySet entries = std::move(*pending_);
    pending_.reset();
    rebuild(entries);
}

}  // namespace cvn::ui
