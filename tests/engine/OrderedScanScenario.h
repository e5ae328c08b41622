// A run of RunInOrder with tasks of random length that record what happened:
// the items consumed, the fault that came out, and what the workers and the
// consumer did along the way. tst_ordered_scan checks the outcomes, and
// scan_threads runs some of the same scenarios under ThreadSanitizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TScenario {
    unsigned Workers = 1;
    std::int64_t Tasks = 150;
    std::int64_t Window = 4;
    std::uint32_t Seed = 1;
    // Each task emits a random number of items from 0 to MostItems, or
    // exactly MostItems with FixedItems, spread over a random time of up to
    // LongestMicros microseconds.
    int MostItems = 4;
    bool FixedItems = false;
    int LongestMicros = 200;
    int ConsumeMicros = 0;  // time consume takes for each item
    // Task FaultTask throws after emitting half its items (rounded down),
    // after its time and FaultDelayMicros more; EarlyFaultTask throws at
    // once, before anything else.
    std::int64_t FaultTask = -1;
    int FaultDelayMicros = 0;
    std::int64_t EarlyFaultTask = -1;
    // consume throws at this item, counted in consumption order from 0.
    std::int64_t ConsumeFaultAt = -1;
    // Task 0 emits its first item and then waits, up to 10 s, until consume
    // has seen it.
    bool HeadWaitsForConsumer = false;
    // RunInOrder's limit on the items held in all (none: unlimited).
    std::int64_t HeldLimit = -1;
};

struct TItem {
    std::int64_t Task = 0;
    int Index = 0;
    bool operator==(const TItem&) const = default;
};

struct TOutcome {
    std::vector<TItem> Consumed;
    std::string Fault;  // the message of the exception that came out, or empty
    // Items emitted and not yet consumed, at most, at any time.
    std::int64_t MostHeld = 0;
    // The most a task started ahead of the consumer: its index less that of
    // the next task after the last one whose item was consumed.
    std::int64_t MostAhead = 0;
    bool ConsumersOverlapped = false;  // consume ran on two threads at once
    bool WorkerShared = false;         // two tasks ran at once with one worker number
    bool WorkerOutOfRange = false;     // a worker number of `Workers` or more
    bool HeadStreamed = true;          // task 0's first item was consumed while it waited
};

// The scenario run by RunInOrder.
TOutcome RunScenario(const TScenario& s);

// What a plain loop over the scenario's tasks consumes, and the fault that
// ends it: what RunInOrder must give for every number of workers.
TOutcome PlainLoop(const TScenario& s);

// The items task i emits in the scenario.
int ItemsOf(const TScenario& s, std::int64_t task);

// A short description of the first difference between the two outcomes'
// items and faults, or empty when they agree.
std::string Difference(const TOutcome& got, const TOutcome& expected);
