// A worker thread the system refuses to create is deleted with its
// receivers, not left waiting for a `finished` that never comes; the
// sanitizer's leak check at exit is what tells.
#include "studios/document/started_thread.h"

#include "cvn/ui/worker_callbacks.h"
#include "support/fixtures/test_main.h"

#include <QPointer>
#include <QThread>

#include <QRegularExpression>

class TestStartedThread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_refused_start_deletes_the_thread_and_its_receivers()
    {
        QObject owner;
        auto* thread = QThread::create([] {});
        // Below the least stack a thread may have: the system refuses it.
        thread->setStackSize(1);
        QPointer<cvn::GuiCallback> receiver = cvn::connect_worker_signal(thread, &QThread::finished, &owner, [] {});
        QPointer<QThread> watched = thread;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("QThread::start: Thread stack size error.*"));
        QVERIFY(!cvn::studios::start_or_delete(thread, {receiver}));
        QVERIFY(watched.isNull());
        QVERIFY(receiver.isNull());
    }

    void a_started_thread_is_kept_even_when_it_ends_at_once()
    {
        auto* thread = QThread::create([] {});
        QVERIFY(cvn::studios::start_or_delete(thread));
        QVERIFY(thread->wait(10'000));
        delete thread;
    }
};

CVN_TEST_MAIN(TestStartedThread)
#include "tst_started_thread.moc"
