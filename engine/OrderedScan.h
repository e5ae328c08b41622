// Runs numbered tasks on several threads and hands what they produce to one
// consumer strictly in task order, as if a plain loop had run them one after
// another. It knows nothing of torvels: Calculate uses it to scan chain
// lengths in parallel and rank their contacts in the sequential scan's order.
//
//   RunInOrder<Item>(count, workers, window, task, consume[, heldLimit])
//
// runs task(worker, index, emit) for index = 0, 1, ..., count - 1; a task
// hands over its items with emit(item). consume(item) receives all of task
// 0's items in the order emitted, then task 1's, and so on.
//
//  - Workers: `workers` threads, the calling one among them, take the tasks
//    in index order as they come free. `worker` (0 to workers - 1) names the
//    thread that runs the task, for state of its own: no two tasks run at
//    the same time with the same worker.
//  - Consumer: one thread at a time, whichever worker finds the next task in
//    order finished, so no thread only waits. consume needs no lock.
//  - Head of line: a task that starts when every earlier one has been
//    consumed, or that finds so when it emits, hands its items straight to
//    the consumer as it emits them (those it held first), instead of
//    holding them until it ends.
//  - Window: task i starts only once tasks before i - window + 1 are
//    consumed, so the items of at most `window` tasks are held at once.
//  - Held limit: once more than `heldLimit` items are held in all, a task
//    that emits one more waits until it is at the head of the line, so that
//    no more than about heldLimit + workers items are held at any time,
//    however many a task emits. The head never waits, so the run goes on.
//  - First fault wins: an exception from a task or from consume ends the run
//    as the plain loop would end: every earlier task's items are consumed,
//    and of the failing task those emitted before it threw; nothing after.
//    Tasks already running finish, but what they produce is dropped, and the
//    exception reaches the caller once every worker has stopped. A fault of a
//    later task that comes first in time is never seen.
//
// With one worker (or one task) it is the plain loop: no thread, no lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace torvel {

// What a task of a plain loop hands its items to: the consumer itself.
template <class Item, class Consume>
class TEmit {
public:
    explicit TEmit(Consume& consume) : FConsume(consume) {}

    void operator()(const Item& item) const { FConsume(item); }

private:
    Consume& FConsume;
};

namespace ordered_scan {

// One task as it runs on a worker: its index, whether it is at the head of
// the line, and the items it holds while it is not.
template <class Item>
struct TTaskState {
    std::int64_t Index = 0;
    bool Head = false;
    bool Dropped = false;  // the run stopped: what the task emits is no longer wanted
    std::vector<Item>* Held = nullptr;
};

// What a task of a parallel run hands its items to: the run, which passes
// them on or holds them.
template <class Run, class Item>
class TRunEmit {
public:
    TRunEmit(Run& run, TTaskState<Item>& state) : FRun(run), FState(state) {}

    void operator()(const Item& item) const { FRun.Emit(FState, item); }

private:
    Run& FRun;
    TTaskState<Item>& FState;
};

// The shared state of one parallel run; see RunInOrder.
template <class Item, class Task, class Consume>
class TRun {
public:
    TRun(std::int64_t count, std::int64_t window, std::int64_t heldLimit, Task& task, Consume& consume)
        : FCount(count), FWindow(window), FHeldLimit(heldLimit), FTask(task), FConsume(consume),
          FSlots(static_cast<std::size_t>(std::min(window, count)))
    {
    }

    // One worker's loop: take the next task, run it, hand its items on.
    void Work(unsigned worker)
    {
        std::vector<Item> held;
        for (;;) {
            const std::int64_t i = FNext.fetch_add(1);
            if (i >= FCount)
                return;
            TTaskState<Item> state;
            state.Index = i;
            state.Held = &held;
            if (!Admit(i, state.Head))
                return;
            held.clear();
            const std::exception_ptr error = Run(worker, state);
            std::unique_lock lock(FMutex);
            if (state.Head)
                Consumed(error);
            else
                Park(i, held, error);
            ConsumeReady(lock);
        }
    }

    // A task emits an item: to the consumer at the head of the line, else
    // into its store, and then to the consumer after all if the task has
    // come to the head meanwhile, or must wait until it does.
    void Emit(TTaskState<Item>& state, const Item& item)
    {
        if (state.Head) {
            FConsume(item);
            return;
        }
        if (state.Dropped)
            return;
        state.Held->push_back(item);
        const std::int64_t held = FHeld.fetch_add(1, std::memory_order_relaxed) + 1;
        if (held > FHeldLimit || FConsumedSoFar.load(std::memory_order_relaxed) == state.Index)
            TakeTheHead(state);
    }

    void RethrowFailure() const
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

private:
    struct TSlot {
        std::vector<Item> Items;
        std::exception_ptr Error;
        bool Ready = false;
        // The task of this slot that waits for its turn (TakeTheHead) is
        // woken alone, not with every worker.
        std::condition_variable Turn;
    };

    // Waits until task i lies inside the window; false once the run has
    // stopped. Task i is at the head of the line when every earlier task has
    // been consumed.
    bool Admit(std::int64_t i, bool& head)
    {
        std::unique_lock lock(FMutex);
        FMoved.wait(lock, [&] { return FStop || i < FConsumed + FWindow; });
        if (FStop)
            return false;
        head = i == FConsumed;
        return true;
    }

    std::exception_ptr Run(unsigned worker, TTaskState<Item>& state)
    {
        try {
            const TRunEmit<TRun, Item> emit(*this, state);
            FTask(worker, state.Index, emit);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Waits until the task is at the head of the line, then hands what it
    // holds to the consumer: from here on it is the head, and the one thread
    // that consumes (its slot is not ready, so no other worker goes past
    // it). A fault of consume leaves through the task, as at the head.
    void TakeTheHead(TTaskState<Item>& state)
    {
        std::vector<Item>& held = *state.Held;
        {
            std::unique_lock lock(FMutex);
            SlotOf(state.Index).Turn.wait(lock, [&] { return FStop || FConsumed == state.Index; });
            if (FStop) {
                FHeld.fetch_sub(std::int64_t(held.size()), std::memory_order_relaxed);
                std::vector<Item>().swap(held);
                state.Dropped = true;
                return;
            }
        }
        state.Head = true;
        const std::int64_t count = std::int64_t(held.size());
        for (const Item& item : held)
            FConsume(item);
        std::vector<Item>().swap(held);  // its memory too
        FHeld.fetch_sub(count, std::memory_order_relaxed);
    }

    // A task that was not at the head leaves its items in its slot.
    void Park(std::int64_t i, std::vector<Item>& held, std::exception_ptr error)
    {
        TSlot& slot = SlotOf(i);
        slot.Items.swap(held);
        slot.Error = std::move(error);
        slot.Ready = true;
    }

    // Called with the lock held: consumes the finished tasks that are next
    // in order.
    //
    // One thread at a time consumes, with no flag for it: task FConsumed's
    // items reach consume either from the task itself, at the head of the
    // line (its slot stays empty), or from its slot, which only one worker
    // can take. FConsumed moves on, under the lock, only once they are all
    // consumed, and only then can the next task's items be taken.
    void ConsumeReady(std::unique_lock<std::mutex>& lock)
    {
        std::vector<Item> items;
        while (!FStop && FConsumed < FCount) {
            TSlot& slot = SlotOf(FConsumed);
            if (!slot.Ready)
                break;
            items.swap(slot.Items);
            const std::exception_ptr error = std::exchange(slot.Error, nullptr);
            slot.Ready = false;
            lock.unlock();
            const std::exception_ptr consumeError = ConsumeAll(items);
            FHeld.fetch_sub(std::int64_t(items.size()), std::memory_order_relaxed);
            // Its memory too: kept, it would pass to the next slot and stay
            // held by the slots whatever the limit.
            std::vector<Item>().swap(items);
            lock.lock();
            // A fault of consume came on an item before the task's own.
            Consumed(consumeError ? consumeError : error);
        }
    }

    std::exception_ptr ConsumeAll(const std::vector<Item>& items)
    {
        try {
            for (const Item& item : items)
                FConsume(item);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Called with the lock held: task FConsumed is done with, its fault (if
    // any) ending the run.
    void Consumed(std::exception_ptr error)
    {
        if (error) {
            FFailure = std::move(error);
            FStop = true;
            for (TSlot& slot : FSlots)
                slot.Turn.notify_all();
        }
        ++FConsumed;
        FConsumedSoFar.store(FConsumed, std::memory_order_relaxed);
        if (FConsumed < FCount)
            SlotOf(FConsumed).Turn.notify_all();
        FMoved.notify_all();
    }

    TSlot& SlotOf(std::int64_t i) { return FSlots[static_cast<std::size_t>(i % FWindow)]; }

    const std::int64_t FCount;
    const std::int64_t FWindow;
    const std::int64_t FHeldLimit;
    Task& FTask;
    Consume& FConsume;
    std::vector<TSlot> FSlots;  // task i's in slot i % window
    std::atomic<std::int64_t> FNext{0};
    // Items held, in stores and slots, until consumed; and FConsumed as a
    // hint for the tasks to read without the lock (TakeTheHead checks it
    // under the lock).
    std::atomic<std::int64_t> FHeld{0};
    std::atomic<std::int64_t> FConsumedSoFar{0};
    std::mutex FMutex;               // guards everything below and the slots
    std::condition_variable FMoved;  // FConsumed moved on, or the run stopped (for Admit)
    std::int64_t FConsumed = 0;      // tasks before this one are consumed
    bool FStop = false;
    std::exception_ptr FFailure;
};

}  // namespace ordered_scan

template <class Item, class Task, class Consume>
void RunInOrder(std::int64_t count, unsigned workers, std::int64_t window, Task&& task,
                Consume&& consume, std::int64_t heldLimit = INT64_MAX)
{
    using TTask = std::remove_reference_t<Task>;
    using TConsume = std::remove_reference_t<Consume>;
    if (count <= 0)
        return;
    workers = unsigned(std::clamp<std::int64_t>(workers, 1, count));
    if (workers == 1) {
        const TEmit<Item, TConsume> emit(consume);
        for (std::int64_t i = 0; i < count; ++i)
            task(0u, i, emit);
        return;
    }
    ordered_scan::TRun<Item, TTask, TConsume> run(count, std::max<std::int64_t>(window, 1),
                                                  std::max<std::int64_t>(heldLimit, 0), task, consume);
    {
        std::vector<std::jthread> pool;
        try {
            for (unsigned w = 1; w < workers; ++w)
                pool.emplace_back([&run, w] { run.Work(w); });
        } catch (...) {
            // Too few threads could be started: the ones that run, this one
            // included, still finish every task.
        }
        run.Work(0);
    }  // joins
    run.RethrowFailure();
}

}  // namespace torvel
