// The in-flight journal as a later start reads it: what a dead process left
// recorded and did not forget, through many changes, a fold of the changes
// into the journal and a change line that a power loss cut short.
#include "cvn/platform/in_flight_journal.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `work` in a child process that then ends, so its entries are orphans.
void in_a_dead_process(const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

QStringList orphan_paths()
{
    QStringList paths;
    for (const cvn::platform::InFlightEntry& entry : cvn::platform::orphaned_in_flight(10000))
        paths.append(entry.fields.value(QStringLiteral("path")).toString());
    paths.sort();
    return paths;
}

QJsonObject part(int index)
{
    return {{"kind", cvn::platform::IN_FLIGHT_PART_FILE}, {"path", QStringLiteral("/work/part-%1").arg(index)}};
}

}  // namespace

class TestInFlightJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        tree_ = std::make_unique<cvn::test::TempTree>();
        environment_ = std::make_unique<cvn::test::ScopedEnvironment>();
        environment_->set("XDG_DATA_HOME", tree_->path("data"));
    }

    void cleanup()
    {
        environment_.reset();
        tree_.reset();
    }

    // Enough changes to fold them into the journal more than once.
    void what_stays_recorded_survives_many_changes()
    {
        in_a_dead_process([] {
            for (int index = 0; index < 1000; ++index) {
                const cvn::platform::InFlightRecord done(part(index));
            }
            cvn::platform::record_in_flight(part(1000));
            const QString moved = cvn::platform::record_in_flight(part(1001));
            cvn::platform::update_in_flight(moved, part(1002));
            const QString forgotten = cvn::platform::record_in_flight(part(1003));
            cvn::platform::forget_in_flight(forgotten);
        });
        QCOMPARE(orphan_paths(), (QStringList{"/work/part-1000", "/work/part-1002"}));
        QVERIFY(QFile(cvn::platform::in_flight_journal_path() + ".changes").size() <= 64 * 1024);
    }

    void a_cut_change_line_costs_only_itself()
    {
        in_a_dead_process([] { cvn::platform::record_in_flight(part(1)); });
        QFile changes(cvn::platform::in_flight_journal_path() + ".changes");
        QVERIFY(changes.open(QIODevice::Append));
        changes.write("{\"op\":\"add\",\"id\":\"cut\",\"fie");
        changes.close();
        in_a_dead_process([] { cvn::platform::record_in_flight(part(2)); });
        QCOMPARE(orphan_paths(), (QStringList{"/work/part-1", "/work/part-2"}));
    }

    void an_entry_of_a_running_process_is_no_orphan()
    {
        const cvn::platform::InFlightRecord running(part(1));
        QCOMPARE(orphan_paths(), QStringList());
    }

private:
    std::unique_ptr<cvn::test::TempTree> tree_;
    std::unique_ptr<cvn::test::ScopedEnvironment> environment_;
};

CVN_TEST_MAIN(TestInFlightJournal)
#include "tst_in_flight_journal.moc"
