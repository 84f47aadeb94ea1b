// Tallyo's Currency tab: conversions with the euro reference rates, retrieved
// only when asked and cached in the preferences, or with a rate the user types.
#pragma once

#include "studios/calc/calc_result_line.h"
#include "studios/calc/rate_worker.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace cvn {
class Preferences;
}

namespace cvn::calc {

class CurrencyChoice;

class CurrencyTab : public QWidget {
    Q_OBJECT

public:
    // Shows the cached set of `preferences` (which may be null) at once and
    // fetches nothing.
    CurrencyTab(Preferences* preferences, CalcResultLine results,
                RateFeed feed = RateFeed::european_central_bank(), QWidget* parent = nullptr);
    // Interrupts a running request and waits for its thread.
    ~CurrencyTab() override;

    // The running rate request, or null: the panel's `worker`.
    RateWorker* worker() const { return worker_; }
    // While true the panel refuses to close ("Wait for the rate request to finish …").
    bool request_running() const { return worker_ != nullptr; }
    // Shut-down: ends a running request now instead of after its time-out, as
    // Qt's interruption request of worker() does.
    void interrupt();
    // The two choices whose widths the panel fixes.
    QList<CurrencyChoice*> currency_choices() const;

public Q_SLOTS:
    void search_currency();
    void refresh_rates();
    void convert_currency();
    void update_manual_rate_label();
    void convert_manual_currency();

private:
    struct Query {
        QString amount;
        QString from;
        QString to;
    };

    void _build();
    void _rates_received(const std::optional<tallyo::RateSet>& set, const QString& error);
    std::optional<tallyo::RateSet> _cache() const;
    void _show_cache(const QString& error, bool retrieved_now);
    void _convert_with_rates(const tallyo::RateSet& set, const Query& query, const QString& freshness);
    // Stores a retrieved set; the error text when it is not kept.
    QString _store(const tallyo::RateSet& set);
    Query _current_query() const;

    Preferences* preferences_;
    const CalcResultLine results_;
    const RateFeed feed_;
    QPointer<RateWorker> worker_;
    std::optional<tallyo::RateSet> _session_rates;
    std::optional<Query> _pending_currency;

    QLineEdit* amount_ = nullptr;
    CurrencyChoice* from_ = nullptr;
    CurrencyChoice* to_ = nullptr;
    QLabel* manual_rate_label_ = nullptr;
    QLineEdit* manual_rate_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QPushButton* offline_button_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace cvn::calc
