// The program's Tallyo: its Currency tab runs through the panel's result line
// and history, and its rate request holds the panel open.

#include "studios/calc/currency_request_tab.h"

#include "cvn/tallyo/currency_names.h"
#include "studios/calc/currency_choice.h"
#include "studios/calc/currency_tab.h"
#include "support/fixtures/calc_panel.h"
#include "support/fixtures/rate_feed_server.h"
#include "support/fixtures/test_main.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

using cvn::calc::CurrencyChoice;
using cvn::calc::CurrencyTab;
using cvn::test::CalcPanel;
using cvn::test::RateFeedServer;

namespace {

// Returns null when no button has exactly this text. A literal ampersand is written "&&" in a
// button's text, so callers must spell it that way too.
QPushButton* button(const QWidget& tab, const QString& text)
{
    for (QPushButton* candidate : tab.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

}  // namespace

class TestCurrencyRequestTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_search_is_recorded_and_holds_the_panel_open_while_it_runs()
    {
        // Declared before the panel, so it outlives the tab that requests from it.
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        // The delay keeps the request running while the close button is tried; an instant answer
        // could let the panel close.
        server.set_delay(std::chrono::milliseconds(600));
        CalcPanel panel({}, cvn::calc::currency_request_tab(server.feed()));
        QCOMPARE(panel->tabs->tabText(3), QStringLiteral("Currency"));
        auto* tab = qobject_cast<CurrencyTab*>(panel->tabs->widget(3));
        QVERIFY(tab);
        tab->findChild<CurrencyChoice*>(QStringLiteral("CurrencyFrom"))->setCurrentText(cvn::tallyo::currency_item_text(u"SGD"));
        tab->findChild<CurrencyChoice*>(QStringLiteral("CurrencyTo"))->setCurrentText(cvn::tallyo::currency_item_text(u"MYR"));

        button(*tab, QStringLiteral("Search Latest && Convert"))->click();
        QVERIFY(panel->worker());
        QSignalSpy closed(&*panel, &cvn::StudioPanel::embeddedClosed);
        panel->btn_close->click();
        QCOMPARE(closed.size(), 0);
        QCOMPARE(panel.window().prompts().records().constLast().text,
                 QStringLiteral("Wait for the rate request to finish (up to 8 seconds)."));

        // Keeps handling events until the panel reports no worker. The limit lies above the 8
        // seconds named in the refusal.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->worker(), 10000);
        // One euro buys 1.45 SGD or 5.1 MYR in this feed, so the rate is 5.1 / 1.45 = 3.51724138,
        // and the starting amount of 100 gives 351.72.
        QVERIFY2(panel.result().contains(QStringLiteral("351.72 MYR | 1 SGD = 3.51724138 MYR")), qPrintable(panel.result()));
        QCOMPARE(panel.history().size(), 1);
        QVERIFY(panel.history().constFirst().contains(QStringLiteral("= 351.72 MYR")));
        // With the worker gone, the same click that was refused before now closes the panel.
        panel->btn_close->click();
        QCOMPARE(closed.size(), 1);
    }
};

CVN_TEST_MAIN(TestCurrencyRequestTab)
#include "tst_currency_request_tab.moc"
