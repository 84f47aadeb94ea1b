/*
 * Converts an amount between two currencies, with published euro reference rates or with a rate
 * typed by the user. A retrieval runs in one RateWorker at a time; its result arrives in
 * _rates_received, which keeps the set for the session, tries to store it in the preferences,
 * refills the choices and then answers a search that was waiting. Offline conversions take
 * whatever _cache returns. The results line receives answers and failures, while status_ tells the
 * state of the rates.
 */
#include "studios/calc/currency_tab.h"

#include "cvn/preferences.h"
#include "cvn/tallyo/currency_texts.h"
#include "cvn/ui/flow_layout.h"
#include "cvn/ui/worker_callbacks.h"
#include "studios/calc/calc_builders.h"
#include "studios/calc/currency_choice.h"
#include "studios/calc/rate_worker.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace cvn::calc {
namespace {

// Offered until there is a rate set; _show_cache then replaces them with the codes of that set.
const QStringList START_CODES = {QStringLiteral("SGD"), QStringLiteral("MYR"), QStringLiteral("USD"),
                                 QStringLiteral("EUR"), QStringLiteral("GBP")};

constexpr int PLACEHOLDER_PADDING = 48;

}  // namespace

CurrencyTab::CurrencyTab(Preferences* preferences, CalcResultLine results, RateFeed feed, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , results_(std::move(results))
    , feed_(std::move(feed))
{
    _build();
    // _build connects the choices only after they have their start codes, so no signal has filled
    // the label yet, and _show_cache fills it only when there is a cached set.
    update_manual_rate_label();
    _show_cache({}, false);
}

CurrencyTab::~CurrencyTab()
{
    // The worker has no parent, so it is not destroyed with the tab; waiting here makes sure its
    // thread has ended before the tab's members go.
    if (worker_) {
        worker_->interrupt();
        worker_->wait();
    }
}

void CurrencyTab::interrupt()
{
    if (worker_)
        worker_->interrupt();
}

QList<CurrencyChoice*> CurrencyTab::currency_choices() const
{
    return {from_, to_};
}

void CurrencyTab::_build()
{
    auto* page = new QVBoxLayout(this);
    QVBoxLayout* group = section(page, QStringLiteral("Currency Conversion"));
    group->addWidget(note(QStringLiteral(
        "ECB daily EUR reference rates, usually updated around 16:00 CET on working days. Currency amounts round "
        "half-up to 2 decimal places.")));

    amount_ = line(QStringLiteral("100"));
    amount_->setObjectName(QStringLiteral("CurrencyAmount"));
    from_ = currency_choice(START_CODES, QStringLiteral("SGD"));
    from_->setObjectName(QStringLiteral("CurrencyFrom"));
    to_ = currency_choice(START_CODES, QStringLiteral("MYR"));
    to_->setObjectName(QStringLiteral("CurrencyTo"));
    // "&&" shows one ampersand rather than marking a shortcut.
    auto* search = new QPushButton(QStringLiteral("Search Latest && Convert"));
    group->addLayout(row({new QLabel(QStringLiteral("Amount")), amount_, from_, new QLabel(QStringLiteral("to")), to_,
                          search}));

    QVBoxLayout* manual = section(group, QStringLiteral("Your own exchange rate (Offline)"));
    manual_rate_label_ = note({});
    manual_rate_label_->setObjectName(QStringLiteral("ManualRateLabel"));
    manual->addWidget(manual_rate_label_);
    manual_rate_ = line();
    manual_rate_->setObjectName(QStringLiteral("ManualRate"));
    manual_rate_->setPlaceholderText(QStringLiteral("Enter your rate, for example 3.25"));
    // Wide enough for its whole example.
    manual_rate_->setMaximumWidth(QWIDGETSIZE_MAX);
    // Measured once from the font in use at this point; the padding leaves room beyond the text
    // itself.
    manual_rate_->setMinimumWidth(manual_rate_->fontMetrics().horizontalAdvance(manual_rate_->placeholderText())
                                  + PLACEHOLDER_PADDING);
    auto* convert_manual = new QPushButton(QStringLiteral("Convert Using My Rate"));
    manual->addLayout(row({manual_rate_, convert_manual}));

    refresh_button_ = new QPushButton(QStringLiteral("Retrieve Latest Daily Rates"));
    offline_button_ = new QPushButton(QStringLiteral("Convert Using Saved Rates (Offline)"));
    group->addLayout(row({refresh_button_}));
    group->addLayout(row({offline_button_}));
    status_ = note({});
    status_->setObjectName(QStringLiteral("RateStatus"));
    group->addWidget(status_);
    group->addWidget(note(QStringLiteral(
        "Source: ECB statistics. Cross-currency amounts are calculated from unmodified EUR reference rates.")));
    group->addWidget(note(QStringLiteral(
        "For information only — indicative rate. Actual exchange rates may differ between banks, money changers, "
        "card providers and other platforms due to margins and fees.")));
    page->addStretch(1);

    connect(search, &QPushButton::clicked, this, &CurrencyTab::search_currency);
    connect(convert_manual, &QPushButton::clicked, this, &CurrencyTab::convert_manual_currency);
    connect(refresh_button_, &QPushButton::clicked, this, &CurrencyTab::refresh_rates);
    connect(offline_button_, &QPushButton::clicked, this, &CurrencyTab::convert_currency);
    // currentTextChanged also fires while the user types, so the label follows typed codes and not
    // just picked items.
    for (CurrencyChoice* choice : {from_, to_})
        connect(choice, &QComboBox::currentTextChanged, this, &CurrencyTab::update_manual_rate_label);
}

CurrencyTab::Query CurrencyTab::_current_query() const
{
    return {amount_->text(), from_->current_code(), to_->current_code()};
}

void CurrencyTab::search_currency()
{
    // Amount and codes are taken now, so edits made during the retrieval do not change what is
    // converted. If a request is already running, refresh_rates returns at once and that request's
    // result answers this query; a second search replaces the first.
    _pending_currency = _current_query();
    results_.show(QStringLiteral("Result: Retrieving the latest published exchange rate…"));
    refresh_rates();
}

void CurrencyTab::refresh_rates()
{
    // One request at a time: worker_ stays set until the finished handler below clears it.
    if (worker_)
        return;
    status_->setText(QStringLiteral("Retrieving ECB daily reference rates…"));
    refresh_button_->setEnabled(false);
    auto* worker = new RateWorker(feed_);
    worker_ = worker;
    connect_worker_signal(worker, &RateWorker::ended, this, [this, worker](const JobEnd& end) {
        if (!end.cancelled())
            _rates_received(worker->rate_set(), end.message());
    });
    connect_worker_signal(worker, &QThread::finished, this, [this, worker] {
        // Cleared only if it still points to this worker, so a late finished signal cannot drop a
        // newer one.
        if (worker_ == worker)
            worker_ = nullptr;
        refresh_button_->setEnabled(true);
    });
    // Released even when the tab is gone; the destructor has waited for it then.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void CurrencyTab::_rates_received(const std::optional<tallyo::RateSet>& set, const QString& error)
{
    // Taken and cleared in one step, so a later plain refresh does not convert an old search
    // again.
    const std::optional<Query> pending = std::exchange(_pending_currency, std::nullopt);
    if (!set) {
        _show_cache(error.isEmpty() ? QStringLiteral("Network error") : error, false);
        if (pending)
            results_.fail(QStringLiteral("Latest rate could not be retrieved. Retry, or explicitly "
                                                     "choose saved rates for an offline conversion."));
        return;
    }
    // Set before storing, so the new rates serve offline conversions in this session even when
    // _store reports that they were not saved.
    _session_rates = *set;
    _show_cache(_store(*set), true);
    if (pending)
        _convert_with_rates(*set, *pending, QStringLiteral("latest retrieved"));
}

QString CurrencyTab::_store(const tallyo::RateSet& set)
{
    if (!preferences_)
        return {};
    const QString failed = QStringLiteral("Rates retrieved but could not be saved.");
    // A set the next start would trim or refuse, or one that would push the file
    // past its limit, must not cost the user the rest of the preferences.
    if (!rate_set_loads_back(set))
        return failed;
    // The old set is held back so that a failed save() can restore it, leaving the rates in the
    // preferences object as they were.
    const std::optional<StoredRateSet> previous = std::exchange(preferences_->tallyo_rates, set);
    if (preferences_->save())
        return {};
    preferences_->tallyo_rates = previous;
    return failed;
}

std::optional<tallyo::RateSet> CurrencyTab::_cache() const
{
    // The set of this session comes first, as it may be newer than the stored one or may not have
    // been saved at all.
    if (_session_rates)
        return _session_rates;
    if (preferences_)
        return preferences_->tallyo_rates;
    return std::nullopt;
}

void CurrencyTab::_show_cache(const QString& error, bool retrieved_now)
{
    const std::optional<tallyo::RateSet> cache = _cache();
    offline_button_->setEnabled(cache.has_value());
    status_->setText(tallyo::rate_status_text(cache, error, retrieved_now, QDate::currentDate()));
    if (!cache)
        return;
    const QStringList codes = cache->rates.keys();
    for (CurrencyChoice* choice : {from_, to_}) {
        // Read before clear(), which also empties the edit field. A code missing from the new set
        // is put back as typed text by setCurrentText.
        const QString code = choice->current_code();
        // Holds back the text changes of clearing and refilling; the label is updated once after
        // the loop instead.
        const QSignalBlocker quiet(choice);
        choice->clear();
        choice->add_currencies(codes);
        choice->setCurrentText(code);
    }
    update_manual_rate_label();
}

void CurrencyTab::convert_currency()
{
    const std::optional<tallyo::RateSet> cache = _cache();
    if (!cache) {
        results_.fail(QStringLiteral("No saved ECB rates. Retrieve rates first."));
        return;
    }
    _convert_with_rates(*cache, _current_query(), QStringLiteral("saved/offline"));
}

void CurrencyTab::_convert_with_rates(const tallyo::RateSet& set, const Query& query, const QString& freshness)
{
    // The lambda holds its arguments by reference, so it is to be used only until this method
    // returns.
    results_.run(QStringLiteral("ECB reference conversion"), [&] {
        return tallyo::rate_conversion_answer(set, query.amount, query.from, query.to, freshness);
    });
}

void CurrencyTab::update_manual_rate_label()
{
    // The two-argument arg() replaces both places in one pass, so a typed code that holds "%2" is
    // not itself filled in.
    manual_rate_label_->setText(
        QStringLiteral("1 %1 = your entered rate in %2. Uses the Amount above; does not change saved ECB rates.")
            .arg(from_->current_code(), to_->current_code()));
}

void CurrencyTab::convert_manual_currency()
{
    const Query query = _current_query();
    const QString rate = manual_rate_->text();
    results_.run(QStringLiteral("User-entered currency conversion"), [&] {
        return tallyo::manual_conversion_answer(query.amount, query.from, query.to, rate);
    });
}

}  // namespace cvn::calc
