// Tallyo, the calculator Studio: the Calculator, Dates and Time tabs (and the
// Currency tab once its module hands it over), one result line, a history
// that survives restarts, and its exports to a chosen file or into the left
// pane's folder, local or cloud.
#pragma once

#include "cvn/tallyo/decimal.h"
#include "window/studio_host/studio_panel.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace cvn {

class CloudOutputWorker;
class Preferences;
class StudioHost;

namespace ui {
class Prompts;
struct StudioOutputLocation;
}  // namespace ui

class CalcStudio;

// The check boxes of the weekend days; a box's index is its weekday number
// (0 = Monday).
inline constexpr std::array<const char*, 7> WEEKDAYS{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// A tab built by a module of its own that runs a background request (the
// Currency tab and its rate request): the panel shows `page` after its own
// tabs, reports the running request as its `worker` and refuses to close
// while it runs.
struct CalcRequestTab {
    QString title;
    QWidget* page = nullptr;
    // The running request, or null.
    std::function<QThread*()> request;
};
// Called once while the panel is built, after its own tabs.
using CalcRequestTabBuilder = std::function<CalcRequestTab(CalcStudio& panel)>;

// What a calculation gives: a text shown as it is, or a decimal shown with
// 8 places.
using CalcAnswer = std::variant<QString, tallyo::Decimal>;

class CalcStudio : public StudioPanel {
    Q_OBJECT

public:
    static constexpr int STORED_HISTORY = 100;
    static constexpr char EXPORT_TITLE[] = "Tallyo Export";
    static constexpr char EXPORT_DIALOG_TITLE[] = "Export Tallyo history";

    // Built embedded by the host. Its preferences and boxes are the host's;
    // without a host it keeps no history and shows its own message boxes.
    CalcStudio(StudioHost* host, QWidget* parent, bool embedded, const CalcRequestTabBuilder& request_tab = {});
    ~CalcStudio() override;

    QThread* worker() const override;
    QThread* save_worker() const override;

    // --- Shared by every tab --------------------------------------------

    // Runs one calculation: its answer goes to the result line and the
    // history; any failure shows "Error: " and its text, records nothing and
    // empties `last_result`.
    void _run(const QString& label, const std::function<CalcAnswer()>& operation);
    // Shows and stores one successful answer.
    void _record(const QString& label, const QString& answer);
    // Shows `text` in the result line for a calculation still under way and
    // empties `last_result`.
    void show_pending_result(const QString& text);
    // Shows "Error: " and `reason` in the failure look and empties `last_result`.
    void show_failure(const QString& reason);
    // Widens `field` to its widest sample in its own font plus `padding`
    // pixels now and whenever the tab width or its font changes.
    void add_sized_field(QWidget* field, const QStringList& samples, int padding);
    // The window's preferences, or null.
    Preferences* preferences() const { return preferences_; }
    const QString& last_result() const { return last_result_; }

    // The frame.
    QTabWidget* tabs = nullptr;
    QLabel* result_label = nullptr;
    QPushButton* btn_copy_result = nullptr;
    QListWidget* history_list = nullptr;
    QPushButton* btn_copy_selected = nullptr;
    QPushButton* btn_export_text = nullptr;
    QPushButton* btn_export_csv = nullptr;
    QPushButton* btn_clear_history = nullptr;
    QPushButton* btn_export_text_left = nullptr;
    QPushButton* btn_export_csv_left = nullptr;
    QLabel* export_status = nullptr;
    QPushButton* btn_close = nullptr;

    // The Calculator tab.
    QLineEdit* expression = nullptr;
    QLineEdit* amount = nullptr;
    QLineEdit* discount = nullptr;
    QLineEdit* tax = nullptr;
    QLineEdit* size = nullptr;
    QComboBox* size_from = nullptr;
    QComboBox* size_to = nullptr;
    QLineEdit* speed = nullptr;
    QComboBox* speed_unit = nullptr;

    // The Dates tab.
    QDateEdit* day_date = nullptr;
    QLabel* weekday_label = nullptr;
    QDateEdit* start_date = nullptr;
    QDateEdit* end_date = nullptr;
    QCheckBox* include_end = nullptr;
    QList<QCheckBox*> weekend_boxes;
    QDateEdit* shift_base = nullptr;
    QSpinBox* shift_days = nullptr;

    // The Time tab.
    QComboBox* country = nullptr;
    QComboBox* zone = nullptr;
    QLabel* world_time_label = nullptr;
    QDateTimeEdit* duration_start = nullptr;
    QDateTimeEdit* duration_end = nullptr;
    QCheckBox* overnight = nullptr;
    QDateTimeEdit* time_from = nullptr;
    QSpinBox* shift_hours = nullptr;
    QSpinBox* shift_minutes = nullptr;
    QSpinBox* shift_seconds = nullptr;
    QLineEdit* time_value = nullptr;
    QComboBox* time_unit_from = nullptr;
    QComboBox* time_unit_to = nullptr;

public Q_SLOTS:
    void calculate_expression();
    void discount_total();
    void tax_total();
    void discount_then_tax_total();
    void convert_size();
    void estimate_transfer();
    void copy_result();
    void copy_selected();
    void clear_history();
    // `kind` is "txt" or "csv".
    void export_history(const QString& kind);
    void export_to_left(const QString& kind);
    // The visible history into `path`, replacing it only once the whole file
    // is written; a failure is shown in a "Tallyo Export" warning.
    bool write_history(const QString& path, const QString& kind);

    void check_day();
    void days_between();
    void count_weekdays();
    void add_days();
    void check_world_time();
    void duration();
    void add_time();
    void convert_time();

public:
    // The world-time line of the chosen zone at `instant`.
    QString _world_time_text(const QDateTime& instant) const;
    QString _world_time_text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The result line's text, in the failure look or not, brought into view:
    // the panel scrolls, and the line may sit below the window's edge.
    void _show_result_text(const QString& text, bool failed);
    QWidget* _calculator_tab();
    QWidget* _dates_tab();
    QWidget* _time_tab();
    QWidget* _history_group();
    void _load_history();
    QStringList _visible_history() const;

    QList<int> _checked_weekend() const;
    void _save_weekend();
    void _update_weekday();
    void _country_changed(const QString& country_text);
    void _update_world_time();

    // The cloud export's steps.
    void _export_to_cloud(const ui::StudioOutputLocation& output, const QString& name, const QString& kind);
    void export_done(bool ok, const QVariant& result, const ui::StudioOutputLocation& selection);
    void export_finished(CloudOutputWorker* worker);

    // Field widths and the tab height.
    struct SizedField {
        QPointer<QWidget> field;
        QStringList samples;
        int padding = 0;
    };
    void _fix_widths_if_changed();
    void _fix_widths();
    void _fit_tab_height();
    void _fit_tab_height_later();
    QList<QFont> _field_fonts() const;

    StudioHost* explorer_parent_ = nullptr;
    Preferences* preferences_ = nullptr;
    std::unique_ptr<ui::Prompts> own_prompts_;
    ui::Prompts* prompts_ = nullptr;

    QString last_result_;
    CloudOutputWorker* save_worker_ = nullptr;
    // The folder holding the history copy of the running cloud export.
    QString export_folder_;
    CalcRequestTab request_tab_;

    QMap<QString, QStringList> country_zones_;
    QStringList all_zones_;
    QTimer* world_clock_ = nullptr;

    QList<SizedField> sized_fields_;
    std::optional<std::pair<int, QList<QFont>>> size_signature_;
    QTimer* size_watch_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace cvn
