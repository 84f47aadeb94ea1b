// A job held back while the start-up splash shows.
#include "support/fixtures/test_main.h"
#include "window/after_splash.h"

#include <QElapsedTimer>


// Drives run_after_splash through the splash flag, a dynamic property on the application object,
// and counts runs in a captured local. The cases cover a flag that is absent, one that is lowered
// later, and a context destroyed during the wait.
class TestAfterSplash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function, a failed one too. Setting an invalid QVariant removes the
    // dynamic property, so a raised flag can't leak into the next case.
    void cleanup() { qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, QVariant()); }

    void runs_at_once_without_a_splash()
    {
        QObject context;
        int runs = 0;
        cvn::run_after_splash(&context, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
    }

    void waits_for_the_splash_then_runs_once_within_a_check()
    {
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, true);
        QObject context;
        int runs = 0;
        cvn::run_after_splash(&context, [&runs] { ++runs; });
        // Several recheck intervals pass with the flag still up, so a job that waited just one
        // interval would show here.
        QTest::qWait(3 * cvn::SPLASH_RECHECK_MS);
        QCOMPARE(runs, 0);
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, false);
        QElapsedTimer waited;
        waited.start();
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2 * cvn::SPLASH_RECHECK_MS);
        QVERIFY2(waited.elapsed() <= cvn::SPLASH_RECHECK_MS + 150, qPrintable(QString::number(waited.elapsed())));
        QTest::qWait(2 * cvn::SPLASH_RECHECK_MS);
        QCOMPARE(runs, 1);
    }

    void nothing_runs_once_its_context_is_gone()
    {
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, true);
        int runs = 0;
        {
            // The inner scope destroys the context while the job is still held.
            QObject context;
            cvn::run_after_splash(&context, [&runs] { ++runs; });
        }
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, false);
        QTest::qWait(2 * cvn::SPLASH_RECHECK_MS);
        QCOMPARE(runs, 0);
    }
};

CVN_TEST_MAIN(TestAfterSplash)
#include "tst_after_splash.moc"
