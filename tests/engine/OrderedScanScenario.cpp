/*
 * Runs one seeded scenario through torvel::RunInOrder and records what the consumer received and
 * which fault came out. Each task's item count and sleeps come from PlanOf, and faults can be set
 * at a task's start, midway through a task, or at a consumed position. Tasks and consumer share a
 * TWatch that tracks items held, how far tasks run ahead, overlapping consume calls, and worker
 * numbers reused or out of range. PlainLoop produces the same scenario's outcome one task at a
 * time, with the same fault rules. Difference describes the first way two outcomes disagree.
 */
#include "OrderedScanScenario.h"

#include "OrderedScan.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

struct TTaskPlan {
    int Items = 0;
    int GapMicros = 0;  // before each item, and once more at the end
};

// Drawn from the seed and the task's number alone, so that every run of a
// scenario, on any number of workers, gives each task the same plan.
TTaskPlan PlanOf(const TScenario& s, std::int64_t task)
{
    // The seed is mixed with the task number alone; the worker count and timing play no part.
    std::mt19937 random(s.Seed * 7919u + static_cast<std::uint32_t>(task));
    TTaskPlan plan;
    plan.Items = s.FixedItems ? s.MostItems : std::uniform_int_distribution<int>(0, s.MostItems)(random);
    const int micros = std::uniform_int_distribution<int>(0, s.LongestMicros)(random);
    // The drawn total is split over Items + 1 gaps, for example 600 µs with 2 items gives 200 µs
    // each. Items + 1 is at least 1, so there is no division by zero.
    plan.GapMicros = micros / (plan.Items + 1);
    return plan;
}

void Sleep(int micros)
{
    if (micros > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

std::string TaskFault(std::int64_t task)
{
    return "task " + std::to_string(task) + " failed";
}

std::string ConsumeFault(std::int64_t item)
{
    return "consume failed at item " + std::to_string(item);
}

void RaiseTo(std::atomic<std::int64_t>& most, std::int64_t value)
{
    std::int64_t seen = most.load();
    // On failure compare_exchange_weak reloads seen. The loop ends once this value is stored or a
    // larger value is already there.
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

// What the tasks and the consumer of one run share.
struct TWatch {
    explicit TWatch(unsigned workers) : Busy(workers) {}

    std::atomic<std::int64_t> Emitted{0}, Consumed{0}, MostHeld{0}, MostAhead{0};
    std::atomic<std::int64_t> LastTask{-1};  // task of the last item consumed
    std::atomic<int> Consuming{0};
    std::atomic<bool> Overlapped{false}, Shared{false}, OutOfRange{false};
    // A vector of atomics cannot grow, since atomics do not move, so it is sized once here to the
    // worker count.
    std::vector<std::atomic<bool>> Busy;  // per worker number: a task runs with it
    std::mutex HeadMutex;
    std::condition_variable HeadSeenChanged;
    bool HeadSeen = false;
};

// Marks a worker number busy while a task runs with it.
class TWorkerBusy {
public:
    TWorkerBusy(TWatch& watch, unsigned worker, unsigned workers) : FWatch(watch), FWorker(worker)
    {
        // An out-of-range worker number is flagged, and FWorker is set to -1 so that the
        // destructor does not index Busy with it.
        if (worker >= workers) {
            watch.OutOfRange = true;
            FWorker = -1;
        } else if (watch.Busy[worker].exchange(true)) {
            watch.Shared = true;
        }
    }
    ~TWorkerBusy()
    {
        if (FWorker >= 0)
            FWatch.Busy[static_cast<unsigned>(FWorker)] = false;
    }

private:
    TWatch& FWatch;
    long FWorker;
};

// Counts the threads inside consume.
class TConsuming {
public:
    explicit TConsuming(TWatch& watch) : FWatch(watch)
    {
        // A nonzero count before the increment means another thread is already inside consume.
        if (watch.Consuming.fetch_add(1) != 0)
            watch.Overlapped = true;
    }
    ~TConsuming() { --FWatch.Consuming; }

private:
    TWatch& FWatch;
};

bool WaitUntilHeadSeen(TWatch& watch)
{
    std::unique_lock lock(watch.HeadMutex);
    // The predicate guards against spurious wakeups. After 10 seconds without the flag the result
    // is false, recorded as HeadStreamed, instead of the run hanging.
    return watch.HeadSeenChanged.wait_for(lock, std::chrono::seconds(10), [&] { return watch.HeadSeen; });
}

}  // namespace

int ItemsOf(const TScenario& s, std::int64_t task)
{
    return PlanOf(s, task).Items;
}

TOutcome RunScenario(const TScenario& s)
{
    TOutcome out;
    TWatch watch(s.Workers);
    auto task = [&](unsigned worker, std::int64_t i, auto& emit) {
        const TWorkerBusy busy(watch, worker, s.Workers);
        // This measures how many tasks past the next one expected after the last consumed item
        // this task starts. LastTask starts at -1, so task 0 counts 0.
        RaiseTo(watch.MostAhead, i - (watch.LastTask.load() + 1));
        if (i == s.EarlyFaultTask)
            throw std::runtime_error(TaskFault(i));
        const TTaskPlan plan = PlanOf(s, i);
        // The faulting task emits half its items before throwing; PlainLoop uses the same count.
        const int items = i == s.FaultTask ? plan.Items / 2 : plan.Items;
        for (int k = 0; k < items; ++k) {
            Sleep(plan.GapMicros);
            // The pre-incremented Emitted minus Consumed counts the items emitted and not yet
            // consumed, this one included.
            RaiseTo(watch.MostHeld, ++watch.Emitted - watch.Consumed.load());
            emit(TItem{i, k});
            // Task 0 blocks after its first item until the consumer has taken it. That can happen
            // only if items are consumed while their task is still running.
            if (i == 0 && k == 0 && s.HeadWaitsForConsumer)
                out.HeadStreamed = WaitUntilHeadSeen(watch);
        }
        if (i == s.FaultTask) {
            Sleep(s.FaultDelayMicros);
            throw std::runtime_error(TaskFault(i));
        }
        Sleep(plan.GapMicros);
    };
    auto consume = [&](const TItem& item) {
        const TConsuming consuming(watch);
        Sleep(s.ConsumeMicros);
        const auto at = static_cast<std::int64_t>(out.Consumed.size());
        // The fault fires before the push, so the item at ConsumeFaultAt is never recorded, as in
        // PlainLoop.
        if (at == s.ConsumeFaultAt)
            throw std::runtime_error(ConsumeFault(at));
        out.Consumed.push_back(item);
        ++watch.Consumed;
        watch.LastTask = item.Task;
        if (item.Task == 0 && s.HeadWaitsForConsumer) {
            const std::lock_guard lock(watch.HeadMutex);
            watch.HeadSeen = true;
            watch.HeadSeenChanged.notify_all();
        }
    };
    try {
        // A negative HeldLimit selects the overload without a held limit.
        if (s.HeldLimit < 0)
            torvel::RunInOrder<TItem>(s.Tasks, s.Workers, s.Window, task, consume);
        else
            torvel::RunInOrder<TItem>(s.Tasks, s.Workers, s.Window, task, consume, s.HeldLimit);
    } catch (const std::exception& error) {
        // Only std::exception is caught; its text is compared as the fault by Difference.
        out.Fault = error.what();
    }
    out.MostHeld = watch.MostHeld;
    out.MostAhead = watch.MostAhead;
    out.ConsumersOverlapped = watch.Overlapped;
    out.WorkerShared = watch.Shared;
    out.WorkerOutOfRange = watch.OutOfRange;
    return out;
}

TOutcome PlainLoop(const TScenario& s)
{
    TOutcome out;
    for (std::int64_t i = 0; i < s.Tasks; ++i) {
        // The checks come in the task lambda's order: the early fault before any item, the consume
        // fault per item, and the task fault after half the items.
        if (i == s.EarlyFaultTask) {
            out.Fault = TaskFault(i);
            return out;
        }
        const int items = ItemsOf(s, i);
        for (int k = 0; k < (i == s.FaultTask ? items / 2 : items); ++k) {
            const auto at = static_cast<std::int64_t>(out.Consumed.size());
            if (at == s.ConsumeFaultAt) {
                out.Fault = ConsumeFault(at);
                return out;
            }
            out.Consumed.push_back(TItem{i, k});
        }
        if (i == s.FaultTask) {
            out.Fault = TaskFault(i);
            return out;
        }
    }
    return out;
}

std::string Difference(const TOutcome& got, const TOutcome& expected)
{
    // The common prefix is compared first, so a wrong item is reported before a wrong count, and
    // the count before the fault.
    const std::size_t n = std::min(got.Consumed.size(), expected.Consumed.size());
    for (std::size_t k = 0; k < n; ++k)
        if (!(got.Consumed[k] == expected.Consumed[k]))
            return "item " + std::to_string(k) + " is task " + std::to_string(got.Consumed[k].Task) +
                   "'s item " + std::to_string(got.Consumed[k].Index) + " instead of task " +
                   std::to_string(expected.Consumed[k].Task) + "'s item " +
                   std::to_string(expected.Consumed[k].Index);
    if (got.Consumed.size() != expected.Consumed.size())
        return std::to_string(got.Consumed.size()) + " items consumed instead of " +
               std::to_string(expected.Consumed.size());
    if (got.Fault != expected.Fault)
        return "fault \"" + got.Fault + "\" instead of \"" + expected.Fault + "\"";
    // An empty string means the outcomes agree.
    return {};
}
