// Worker results reach their widget on the GUI thread, never after it is gone.
#include "cvn/ui/worker_callbacks.h"
#include "support/fixtures/test_main.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <climits>
#include <functional>
#include <memory>
#include <optional>

using cvn::GuiCallback;

namespace {

// A type of the test's own, so that the signals carry more than Qt's built-in types across
// threads. A queued delivery copies it, which is why it is declared as a metatype below.
struct Outcome {
    QString name;
    QStringList parts;
};

// A job whose run() emits whatever the test scripts, after the test lets it go.
class ScriptedWorker : public QThread {
    Q_OBJECT

public:
    // Must be set before start(), since run() reads it on the worker thread without a lock.
    std::function<void(ScriptedWorker&)> script;
    // Starts at zero, so run() waits here until the test releases it. A release that comes before
    // the thread gets this far is counted and not lost.
    QSemaphore go;

    void release() { go.release(); }

Q_SIGNALS:
    void progress(int percent, const QString& text);
    void completed(bool ok, const Outcome& outcome);

protected:
    void run() override
    {
        go.acquire();
        script(*this);
    }
};

// Owner widgets that record, on themselves, what reached them.
class RecordingWidget : public QWidget {
public:
    // Both fields are filled by the callbacks and read by the test without a lock, which holds
    // only while the callbacks run on the GUI thread. seen_on is there to prove it.
    QStringList seen;
    QThread* seen_on = nullptr;
};

}  // namespace

Q_DECLARE_METATYPE(Outcome)

class TestWorkerCallbacks : public QObject {
    Q_OBJECT

    static void finish(ScriptedWorker& worker)
    {
        worker.release();
        // wait() blocks the GUI thread without running its event loop, so whatever the worker
        // emitted is still queued when this returns. A failed QVERIFY leaves this helper only, and
        // the calling test goes on.
        QVERIFY(worker.wait(10000));
    }

private Q_SLOTS:
    void nothing_reaches_a_destroyed_owner_data()
    {
        QTest::addColumn<bool>("emit_before_delete");
        QTest::newRow("owner deleted before the worker emits") << false;
        QTest::newRow("owner deleted with the delivery already queued") << true;
    }

    void nothing_reaches_a_destroyed_owner()
    {
        QFETCH(bool, emit_before_delete);
        ScriptedWorker worker;
        worker.script = [](ScriptedWorker& w) { Q_EMIT w.completed(true, {"report.pdf", {}}); };
        // Counted outside the owner, so the number can still be read after the owner is deleted.
        int calls = 0;
        auto* owner = new RecordingWidget;
        // The QPointer turns null when the receiver is deleted, which lets the test watch its
        // lifetime without owning it.
        QPointer<GuiCallback> receiver = cvn::connect_worker_signal(
            &worker, &ScriptedWorker::completed, owner, [owner, &calls](bool, const Outcome& outcome) {
                ++calls;
                owner->seen << outcome.name;  // a use after free if it ever ran late
            });
        QCOMPARE(receiver->owner(), owner);
        worker.start();
        // Finishing first leaves the delivery in the GUI thread's queue, and deleting the owner
        // must then discard it. In the other case the worker emits when the receiver no longer
        // exists.
        if (emit_before_delete)
            finish(worker);
        delete owner;
        QVERIFY(receiver.isNull());
        if (!emit_before_delete)
            finish(worker);
        // Runs the event loop for a while, so that a stray delivery would have its chance to
        // arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(calls, 0);
    }

    void deliveries_arrive_in_order_and_the_receivers_are_released()
    {
        ScriptedWorker worker;
        worker.script = [](ScriptedWorker& w) {
            Q_EMIT w.progress(10, "first");
            Q_EMIT w.progress(50, "second");
            Q_EMIT w.progress(90, "third");
            Q_EMIT w.completed(true, {"done", {"a", "b"}});
        };
        RecordingWidget owner;
        QPointer<GuiCallback> progress_receiver = cvn::connect_worker_signal(
            &worker, &ScriptedWorker::progress, &owner, [&owner](int percent, const QString& text) {
                owner.seen << QString::number(percent) + " " + text;
                owner.seen_on = QThread::currentThread();
            });
        QPointer<GuiCallback> completion_receiver = cvn::connect_worker_signal(
            &worker, &ScriptedWorker::completed, &owner, [&owner](bool ok, const Outcome& outcome) {
                // The last arg() fills two places in one pass, so a percent sign in the name could
                // not be taken for a place marker. The bool prints as 1.
                owner.seen << QString("completed %1 %2 %3").arg(ok).arg(outcome.name, outcome.parts.join("+"));
            });
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        worker.release();
        // Waiting on the spy runs the event loop, unlike worker.wait(), so deliveries can arrive
        // meanwhile. The receivers may go a little later, hence the polling that follows.
        QVERIFY(finished.wait(10000));
        QTRY_VERIFY(progress_receiver.isNull() && completion_receiver.isNull());
        const QStringList expected{"10 first", "50 second", "90 third", "completed 1 done a+b"};
        QCOMPARE(owner.seen, expected);
        QCOMPARE(owner.seen_on, QThread::currentThread());
    }

    void a_callback_on_finished_runs_before_its_receiver_goes()
    {
        ScriptedWorker worker;
        worker.script = [](ScriptedWorker&) {};
        RecordingWidget owner;
        // The signal watched here is the same one that ends the receiver's life, so the callback
        // has to run before the receiver is released.
        QPointer<GuiCallback> receiver = cvn::connect_worker_signal(
            &worker, &QThread::finished, &owner, [&owner] { owner.seen << "finished"; });
        worker.start();
        finish(worker);
        QTRY_VERIFY(receiver.isNull());
        QCOMPARE(owner.seen, QStringList{"finished"});
    }

    void number_and_text_arrive_unchanged_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero and empty") << 0 << QString();
        QTest::newRow("percent and name") << 42 << QString("Quarterly report.xlsx");
        QTest::newRow("negative and symbols") << -7 << QString("☁ naïve — “quoted” \\ / %1");
        // The text begins with a nul character. Passing it on as a C string anywhere would cut it
        // to nothing.
        QTest::newRow("extremes") << INT_MIN << QString(QChar(0)) + "after nul";
        QTest::newRow("largest") << INT_MAX << QString(5000, 'x');
    }

    void number_and_text_arrive_unchanged()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        ScriptedWorker worker;
        // Number and text are captured by value, so the worker thread works on its own copies.
        worker.script = [number, text](ScriptedWorker& w) { Q_EMIT w.progress(number, text); };
        RecordingWidget owner;
        // The optional tells a delivery of zero and an empty text from no delivery at all.
        std::optional<std::pair<int, QString>> received;
        cvn::connect_worker_signal(&worker, &ScriptedWorker::progress, &owner,
                                   [&received](int n, const QString& t) { received.emplace(n, t); });
        worker.start();
        finish(worker);
        QTRY_VERIFY(received.has_value());
        QCOMPARE(received->first, number);
        QCOMPARE(received->second, text);
    }

    void each_owner_has_its_own_receiver()
    {
        ScriptedWorker worker;
        worker.script = [](ScriptedWorker& w) {
            Q_EMIT w.progress(1, "one");
            // A second wait on the same semaphore holds the worker between its two signals. The
            // test deletes one owner in that gap, and finish() gives the second release.
            w.go.acquire();
            Q_EMIT w.progress(2, "two");
        };
        RecordingWidget kept;
        auto* closed = new RecordingWidget;
        int closed_calls = 0;
        // A plain pointer will do here, because it is read only before the worker is let go. The
        // other receiver is watched through a QPointer, as its deletion is checked.
        GuiCallback* kept_receiver = cvn::connect_worker_signal(
            &worker, &ScriptedWorker::progress, &kept,
            [&kept](int, const QString& text) { kept.seen << text; });
        QPointer<GuiCallback> closed_receiver = cvn::connect_worker_signal(
            &worker, &ScriptedWorker::progress, closed,
            [closed, &closed_calls](int, const QString& text) {
                ++closed_calls;
                closed->seen << text;
            });
        QVERIFY(kept_receiver != closed_receiver.data());
        QCOMPARE(kept_receiver->parent(), &kept);
        QCOMPARE(closed_receiver->parent(), closed);

        worker.start();
        worker.release();
        QTRY_COMPARE(kept.seen, QStringList{"one"});
        // Both first deliveries must have arrived before one owner is deleted, or the final count
        // of 1 would prove nothing.
        QTRY_COMPARE(closed_calls, 1);
        QCOMPARE(closed->seen, QStringList{"one"});

        delete closed;
        QVERIFY(closed_receiver.isNull());
        finish(worker);
        QTRY_COMPARE(kept.seen, (QStringList{"one", "two"}));
        QCOMPARE(closed_calls, 1);
    }
};

CVN_TEST_MAIN(TestWorkerCallbacks)
#include "tst_worker_callbacks.moc"
