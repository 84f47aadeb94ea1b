// Type labels: shown at once, looked up once per extension off the GUI
// thread, written back only into cells whose listing is still shown.
#include "cvn/file_types.h"
#include "support/fixtures/test_main.h"

#include "cvn/platform/type_names.h"
#include "cvn/ui/file_type_cells.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTableWidget>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using cvn::FileTypeLabels;

namespace {

// A resolver the test controls. It counts and records its calls, and from
// call `hold_from` on it waits for `gate` before answering. The resolver
// shares ownership of the probe, so the probe's use count shows whether the
// lookup thread has let go of it.
struct ResolverProbe {
    std::atomic<int> calls{0};
    int hold_from = 0;  // 0: never hold
    QSemaphore entered;
    QSemaphore gate;
    QSemaphore hurry;
    std::function<QString(const QString&)> answer = [](const QString& extension) {
        return "Label of " + extension;
    };
    std::mutex mutex;
    QStringList asked;
    QByteArray thread_name;
    bool on_gui_thread = false;
};

cvn::TypeResolver resolver_for(const std::shared_ptr<ResolverProbe>& probe, QThread* gui_thread)
{
    return [probe, gui_thread](const QString& extension) {
        const int call = ++probe->calls;
        {
            std::lock_guard lock(probe->mutex);
            probe->asked << extension;
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            probe->thread_name = name;
            probe->on_gui_thread = QThread::currentThread() == gui_thread;
        }
        probe->entered.release();
        if (probe->hold_from > 0 && call >= probe->hold_from)
            probe->gate.acquire();
        return probe->answer(extension);
    };
}

// A pane table filled the way the window fills it: each listing raises the
// request id, and a row's late label is wanted only while its id is current.
struct Pane {
    QTableWidget table{0, 2};
    std::unique_ptr<cvn::ui::FileTypeCells> cells;
    int request = 0;

    void list(FileTypeLabels& labels, const QStringList& names, bool clear_first = true)
    {
        if (!cells)
            cells = std::make_unique<cvn::ui::FileTypeCells>(labels);
        ++request;
        if (clear_first)
            table.setRowCount(0);
        const int listed = request;
        for (const QString& name : names) {
            const int row = table.rowCount();
            table.insertRow(row);
            table.setItem(row, 0, new QTableWidgetItem(name));
            auto* type = new QTableWidgetItem(labels.label(name, false));
            table.setItem(row, 1, type);
            cells->watch(&table, type, name, [this, listed] { return request == listed; });
        }
    }

    QStringList types() const
    {
        QStringList shown;
        for (int row = 0; row < table.rowCount(); ++row)
            shown << table.item(row, 1)->text();
        return shown;
    }
};

// Counts answers once `_apply` has handled them: this queued connection is
// made after the object's own, so it is delivered after it.
struct AnswerCounter {
    QObject context;
    int count = 0;

    explicit AnswerCounter(FileTypeLabels& labels)
    {
        QObject::connect(&labels, &FileTypeLabels::resolved, &context, [this] { ++count; },
                         Qt::QueuedConnection);
    }
};

}  // namespace

class TestFileTypes : public QObject {
    Q_OBJECT

    std::shared_ptr<ResolverProbe> probe;

    std::unique_ptr<FileTypeLabels> make_labels()
    {
        return std::make_unique<FileTypeLabels>(resolver_for(probe, QThread::currentThread()));
    }

private Q_SLOTS:
    void init() { probe = std::make_shared<ResolverProbe>(); }

    void cleanup()
    {
        // Let any held lookup go so no thread outlives the test waiting.
        probe->gate.release(1000);
        probe.reset();
    }

    void extension_and_fallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("is_dir");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("last suffix only, case-folded") << "Archive.TAR.GZ" << false << ".gz" << "GZ File";
        QTest::newRow("no extension") << "README" << false << "" << "File";
        QTest::newRow("trailing dot and blank") << "report.pdf. " << false << ".pdf" << "PDF File";
        QTest::newRow("trailing blanks and dots mixed") << "notes.txt . ." << false << ".txt" << "TXT File";
        QTest::newRow("dot file is its own extension") << ".gitignore" << false << ".gitignore" << "GITIGNORE File";
        QTest::newRow("dot file with a suffix") << ".config.JSON" << false << ".json" << "JSON File";
        QTest::newRow("leading dots do not count") << "..hidden" << false << "" << "File";
        QTest::newRow("only a dot") << "." << false << "" << "File";
        QTest::newRow("only dots") << "..." << false << "" << "File";
        QTest::newRow("only the last component") << "photos.d/Makefile" << false << "" << "File";
        QTest::newRow("backslash separates too") << "a.dir\\sub/Photo.JPEG" << false << ".jpeg" << "JPEG File";
        QTest::newRow("backslash hides a dotted folder") << "archive.zip\\notes" << false << "" << "File";
        QTest::newRow("dot file below a folder") << "home/.bashrc" << false << ".bashrc" << "BASHRC File";
        QTest::newRow("non-ASCII suffix") << "Café.ÉTÉ" << false << ".été" << "ÉTÉ File";
        QTest::newRow("digits") << "v1.2.3" << false << ".3" << "3 File";
        QTest::newRow("empty") << "" << false << "" << "File";
        QTest::newRow("folder") << "Reports.2024" << true << ".2024" << "Folder";
    }

    void extension_and_fallback()
    {
        QFETCH(QString, name);
        QFETCH(bool, is_dir);
        QFETCH(QString, extension);
        QFETCH(QString, fallback);
        QCOMPARE(cvn::normalized_extension(name), extension);
        QCOMPARE(cvn::fallback_type(name, is_dir), fallback);
        QCOMPARE(cvn::fallback_type(extension, is_dir), fallback);
        const auto labels = make_labels();
        QCOMPARE(labels->label(name, is_dir), fallback);
    }

    void many_rows_of_one_extension_cost_one_lookup()
    {
        probe->hold_from = 1;
        const auto labels = make_labels();
        AnswerCounter answers(*labels);
        Pane pane;
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << (i % 2 ? QString("app-%1.log").arg(i) : QString("APP-%1.LOG").arg(i));
        pane.list(*labels, names);
        QCOMPARE(pane.types(), QStringList(200, "LOG File"));

        QVERIFY(probe->entered.tryAcquire(1, 10000));
        {
            std::lock_guard lock(probe->mutex);
            QCOMPARE(probe->thread_name, QByteArray("CVN file types"));
            QVERIFY(!probe->on_gui_thread);
        }
        probe->gate.release();
        QTRY_COMPARE(answers.count, 1);
        QCOMPARE(pane.types(), QStringList(200, "Label of .log"));

        pane.list(*labels, {"later.log"});
        QCOMPARE(pane.types(), QStringList{"Label of .log"});
        QCOMPARE(probe->calls.load(), 1);
    }

    void replaced_listing_data()
    {
        QTest::addColumn<bool>("clear_table");
        QTest::newRow("table cleared for the new listing") << true;
        QTest::newRow("old rows kept, request moved on") << false;
    }

    void replaced_listing()
    {
        QFETCH(bool, clear_table);
        probe->hold_from = 1;
        const auto labels = make_labels();
        AnswerCounter answers(*labels);
        Pane pane;
        pane.list(*labels, {"old-1.log", "old-2.log"});
        QVERIFY(probe->entered.tryAcquire(1, 10000));

        // Rows without an extension where the old ones were: a label written
        // by row number instead of by cell would land on them.
        pane.list(*labels, {"README", "Makefile", "new.log"}, clear_table);
        probe->gate.release();
        QTRY_COMPARE(answers.count, 1);

        const QStringList fresh{"File", "File", "Label of .log"};
        const QStringList stale{"LOG File", "LOG File"};
        QCOMPARE(pane.types(), clear_table ? fresh : stale + fresh);
        QCOMPARE(probe->calls.load(), 1);
        QCOMPARE(labels->label("next.log", false), QString("Label of .log"));
    }

    void a_failed_lookup_caches_the_fallback_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("empty answer") << false;
        QTest::newRow("resolver fails") << true;
    }

    void a_failed_lookup_caches_the_fallback()
    {
        QFETCH(bool, throws);
        probe->answer = [throws](const QString& extension) -> QString {
            if (extension != ".log")
                return "Label of " + extension;
            if (throws)
                throw std::runtime_error("lookup failed");
            return {};
        };
        const auto labels = make_labels();
        AnswerCounter answers(*labels);
        Pane pane;
        pane.list(*labels, {"a.log"});
        QTRY_COMPARE(answers.count, 1);
        QCOMPARE(pane.types(), QStringList{"LOG File"});

        // One thread serves the queue in order: once ".md" is answered, a
        // second ".log" lookup would have been asked before it.
        pane.list(*labels, {"b.log", "c.md"});
        QTRY_COMPARE(answers.count, 2);
        QCOMPARE(pane.types(), (QStringList{"LOG File", "Label of .md"}));
        std::lock_guard lock(probe->mutex);
        QCOMPARE(probe->asked, (QStringList{".log", ".md"}));
    }

    void destruction_neither_waits_nor_touches_freed_memory_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("hold_from");
        QTest::addColumn<QStringList>("types_after");
        QTest::newRow("thread idle") << QStringList{"a.log"} << 0 << QStringList{"Label of .log"};
        QTest::newRow("lookup blocked, earlier answer queued")
            << QStringList{"a.log", "b.md"} << 2 << QStringList{"LOG File", "MD File"};
    }

    void destruction_neither_waits_nor_touches_freed_memory()
    {
        QFETCH(QStringList, names);
        QFETCH(int, hold_from);
        QFETCH(QStringList, types_after);
        probe->hold_from = hold_from;
        auto labels = make_labels();
        AnswerCounter answers(*labels);
        Pane pane;
        pane.list(*labels, names);
        if (hold_from == 0) {
            QTRY_COMPARE(answers.count, 1);
        } else {
            // The second lookup has begun, so the first answer is already
            // queued to the GUI thread, which has not handled it yet.
            QVERIFY(probe->entered.tryAcquire(2, 10000));
        }

        // Lets a held lookup go after 2 s at the latest, so a destructor that
        // waited for it shows as slow instead of hanging the test.
        std::thread watchdog([held = probe] {
            held->hurry.tryAcquire(1, 2000);
            held->gate.release();
        });
        QElapsedTimer timer;
        timer.start();
        labels.reset();
        const qint64 took = timer.elapsed();
        probe->hurry.release();
        watchdog.join();
        QVERIFY2(took < 1000, qPrintable(QString("destruction took %1 ms").arg(took)));

        // The thread ends on its own and frees what it shared with the object.
        QTRY_COMPARE(probe.use_count(), 1L);
        QTest::qWait(20);
        QCOMPARE(pane.types(), types_after);
    }

    void system_names_reach_the_cells()
    {
        const QString expected = cvn::platform::shell_type_name(".pdf");
        QVERIFY2(!expected.isEmpty(), "the MIME database knows no name for .pdf");
        FileTypeLabels labels;
        Pane pane;
        pane.list(labels, {"Statement.PDF"});
        QTRY_COMPARE(pane.types(), QStringList{expected});
    }
};

CVN_TEST_MAIN(TestFileTypes)
#include "tst_file_types.moc"
