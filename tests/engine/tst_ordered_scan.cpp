// The ordered parallel scan on its own, with tasks that only sleep and emit
// numbered items: whatever the number of workers and however long each task
// takes, the consumer sees exactly what a plain loop over the tasks would
// hand it, and ends where that loop would end.
#include "OrderedScanScenario.h"

#include <QTest>

Q_DECLARE_METATYPE(TScenario)

namespace {

TScenario Scenario(unsigned workers, std::int64_t window, std::uint32_t seed)
{
    TScenario s;
    s.Workers = workers;
    s.Window = window;
    s.Seed = seed;
    return s;
}

void AddWorkerRows(const char* what, TScenario s)
{
    for (unsigned workers = 1; workers <= 8; ++workers) {
        s.Workers = workers;
        QTest::newRow(qPrintable(QString("%1, %2 workers").arg(what).arg(workers))) << s;
    }
}

// Whatever the scenario, the workers and the consumer keep to their rules.
void VerifyRulesKept(const TOutcome& got)
{
    QVERIFY2(!got.ConsumersOverlapped, "consume ran on two threads at once");
    QVERIFY2(!got.WorkerShared, "two tasks ran at once with one worker number");
    QVERIFY2(!got.WorkerOutOfRange, "a worker number beyond the workers");
}

void VerifyAsPlainLoop(const TScenario& s)
{
    const TOutcome got = RunScenario(s);
    const std::string difference = Difference(got, PlainLoop(s));
    QVERIFY2(difference.empty(), difference.c_str());
    VerifyRulesKept(got);
}

}  // namespace

class TestOrderedScan : public QObject {
    Q_OBJECT

private slots:
    void keeps_task_order_under_random_task_durations_data()
    {
        QTest::addColumn<TScenario>("scenario");
        for (std::int64_t window : {1, 3, 64}) {
            const QString what = QString("window %1").arg(window);
            AddWorkerRows(qPrintable(what + ", seed 1"), Scenario(1, window, 1));
            AddWorkerRows(qPrintable(what + ", seed 2"), Scenario(1, window, 2));
        }
        TScenario slowConsumer = Scenario(1, 5, 3);
        slowConsumer.ConsumeMicros = 100;
        AddWorkerRows("a consumer slower than the tasks", slowConsumer);
        TScenario noTasks = Scenario(1, 4, 4);
        noTasks.Tasks = 0;
        AddWorkerRows("no tasks", noTasks);
        TScenario oneTask = Scenario(1, 4, 5);
        oneTask.Tasks = 1;
        AddWorkerRows("one task", oneTask);
    }
    void keeps_task_order_under_random_task_durations()
    {
        QFETCH(TScenario, scenario);
        VerifyAsPlainLoop(scenario);
    }

    // The failing task runs long, and a later one fails at once: the later
    // fault comes first in time, but the run must end as the plain loop does,
    // at the earlier task, with every task before it consumed in full and
    // the items the failing task emitted before it threw.
    void a_fault_in_task_k_keeps_exactly_what_came_before_it_data()
    {
        QTest::addColumn<TScenario>("scenario");
        for (std::int64_t k : {0, 1, 37, 149}) {
            TScenario s = Scenario(1, 6, std::uint32_t(10 + k));
            s.FixedItems = true;
            s.MostItems = 3;
            s.FaultTask = k;
            s.FaultDelayMicros = 3000;
            s.EarlyFaultTask = k + 2 < s.Tasks ? k + 2 : -1;
            AddWorkerRows(qPrintable(QString("fault in task %1").arg(k)), s);
        }
        TScenario atOnce = Scenario(1, 6, 20);
        atOnce.EarlyFaultTask = 12;
        AddWorkerRows("task 12 fails before emitting anything", atOnce);
        TScenario consumer = Scenario(1, 6, 21);
        consumer.ConsumeFaultAt = 100;
        consumer.FaultTask = 120;
        AddWorkerRows("consume fails at item 100", consumer);
        TScenario both = Scenario(1, 6, 22);
        both.FixedItems = true;
        both.MostItems = 4;
        both.FaultTask = 30;
        both.ConsumeFaultAt = 30 * 4 + 1;
        AddWorkerRows("consume fails on an item of the task that fails later", both);
    }
    void a_fault_in_task_k_keeps_exactly_what_came_before_it()
    {
        QFETCH(TScenario, scenario);
        const TOutcome expected = PlainLoop(scenario);
        QVERIFY(!expected.Fault.empty());
        VerifyAsPlainLoop(scenario);
    }

    // A consumer far slower than the tasks: the workers run ahead until the
    // window stops them. Every task emits the same number of items, the last
    // at its very end, so a task counts as consumed by the time its last
    // item has been.
    void the_window_bounds_what_is_held_data()
    {
        QTest::addColumn<TScenario>("scenario");
        for (std::int64_t window : {1, 2, 5}) {
            TScenario s = Scenario(1, window, std::uint32_t(30 + window));
            s.Tasks = 60;
            s.FixedItems = true;
            s.MostItems = 3;
            s.LongestMicros = 20;
            s.ConsumeMicros = 100;
            AddWorkerRows(qPrintable(QString("window %1").arg(window)), s);
        }
    }
    void the_window_bounds_what_is_held()
    {
        QFETCH(TScenario, scenario);
        const TOutcome got = RunScenario(scenario);
        const std::string difference = Difference(got, PlainLoop(scenario));
        QVERIFY2(difference.empty(), difference.c_str());
        VerifyRulesKept(got);
        QVERIFY2(got.MostHeld <= scenario.Window * scenario.MostItems,
                 qPrintable(QString("%1 items held at once").arg(got.MostHeld)));
        QVERIFY2(got.MostAhead < scenario.Window,
                 qPrintable(QString("a task started %1 tasks ahead").arg(got.MostAhead)));
    }

    // Tasks that emit far more than the limit lets the workers hold, with a
    // window that would let them hold it all: a task that would hold more
    // waits until it is at the head of the line, then hands on what it holds
    // and goes on as the head. The items and faults stay those of the plain
    // loop, one thread consumes at a time, and what is held at once stays
    // within the limit and one item for each worker and the head (until a
    // fault stops the run).
    void the_held_limit_bounds_what_is_held_data()
    {
        QTest::addColumn<TScenario>("scenario");
        for (std::int64_t limit : {0, 1, 7, 60}) {
            TScenario s = Scenario(1, 64, std::uint32_t(50 + limit));
            s.Tasks = 40;
            s.FixedItems = true;
            s.MostItems = 20;
            s.LongestMicros = 300;
            s.HeldLimit = limit;
            AddWorkerRows(qPrintable(QString("limit %1").arg(limit)), s);
        }
        TScenario consumer = Scenario(1, 64, 60);
        consumer.Tasks = 40;
        consumer.MostItems = 30;
        consumer.HeldLimit = 5;
        consumer.ConsumeFaultAt = 301;
        consumer.FaultTask = 33;
        AddWorkerRows("limit 5, consume fails at item 301", consumer);
        TScenario task = Scenario(1, 64, 61);
        task.Tasks = 40;
        task.FixedItems = true;
        task.MostItems = 20;
        task.HeldLimit = 3;
        task.FaultTask = 17;
        task.FaultDelayMicros = 2000;
        task.EarlyFaultTask = 19;
        AddWorkerRows("limit 3, task 17 fails after a later one", task);
    }
    void the_held_limit_bounds_what_is_held()
    {
        QFETCH(TScenario, scenario);
        const TOutcome got = RunScenario(scenario);
        const std::string difference = Difference(got, PlainLoop(scenario));
        QVERIFY2(difference.empty(), difference.c_str());
        VerifyRulesKept(got);
        // Once a fault has stopped the run, the items still emitted are
        // dropped, never consumed: the count of those held says nothing.
        if (got.Fault.empty())
            QVERIFY2(got.MostHeld <= scenario.HeldLimit + scenario.Workers + 1,
                     qPrintable(QString("%1 items held at once").arg(got.MostHeld)));
    }

    // Task 0 is always at the head of the line. It emits one item and waits
    // until the consumer has it: held back until the task ends, the item
    // would never arrive.
    void the_task_at_the_head_hands_its_items_on_while_it_runs_data()
    {
        QTest::addColumn<TScenario>("scenario");
        TScenario s = Scenario(1, 4, 40);
        s.Tasks = 20;
        s.FixedItems = true;
        s.MostItems = 2;
        s.HeadWaitsForConsumer = true;
        AddWorkerRows("task 0 waits for its first item", s);
    }
    void the_task_at_the_head_hands_its_items_on_while_it_runs()
    {
        QFETCH(TScenario, scenario);
        const TOutcome got = RunScenario(scenario);
        QVERIFY(got.HeadStreamed);
        const std::string difference = Difference(got, PlainLoop(scenario));
        QVERIFY2(difference.empty(), difference.c_str());
        VerifyRulesKept(got);
    }
};

QTEST_APPLESS_MAIN(TestOrderedScan)
#include "tst_ordered_scan.moc"
