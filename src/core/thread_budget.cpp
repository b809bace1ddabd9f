#include "core/thread_budget.h"

#include <malloc.h>
#include <omp.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace pellax {

namespace {

// Set before any thread but the main one exists, and by a batch before its jobs start.
std::atomic<int> budget{0};

// The team this thread's OpenMP pool holds: OpenMP keeps a master's threads between parallel
// regions of the same size, so a thread whose team has started needs no new ones.
thread_local int started_team = 0;

// The probe's threads wait until every one has started, so that all their stacks exist at
// once, as a team's do.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

extern "C" void* waitAtGate(void* argument) {
    Gate& gate = *static_cast<Gate*>(argument);
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.opened.wait(lock, [&] { return gate.open; });
    return nullptr;
}

// Arenas beside the main one: enough that the threads' small allocations rarely wait for each
// other; large buffers are mapped on their own anyway.
constexpr int MALLOC_ARENAS = 2;

}  // namespace

int threadBudget() {
    const int threads = budget.load();
    return threads > 0 ? threads : std::max(1, omp_get_max_threads());
}

void setThreadBudget(int threads) {
    budget.store(std::max(1, threads));
}

void shortenOpenMpSpin(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT"))
        return;
    setenv("GOMP_SPINCOUNT", "1000", 1);
    execv("/proc/self/exe", argv);  // where it cannot, the program goes on as it is
}

void setUpProcessThreads() {
    mallopt(M_ARENA_MAX, MALLOC_ARENAS);
    setThreadBudget(omp_get_max_threads());
}

int startableThreads(int wanted) {
    Gate gate;
    std::vector<pthread_t> threads;
    threads.reserve(static_cast<std::size_t>(std::max(0, wanted)));
    for (int i = 0; i < wanted; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, waitAtGate, &gate) != 0)
            break;
        threads.push_back(thread);
    }
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
    return static_cast<int>(threads.size());
}

int startThreadTeam() {
    const int wanted = threadBudget();
    if (started_team != wanted) {
        // The probe's stacks are freed before OpenMP maps its own. Where fewer than wanted
        // could start, one is left unused as a margin for the allocations in between.
        const int extra = startableThreads(wanted - 1);
        const int team = extra == wanted - 1 ? wanted : std::max(1, extra);
        omp_set_num_threads(team);
        // A region with a body, so that it is not optimised away: it starts the team.
        std::atomic<int> members{0};
#pragma omp parallel
        members.fetch_add(1, std::memory_order_relaxed);
        started_team = team == wanted ? wanted : 0;  // short of the budget: try again next time
        return team;
    }
    omp_set_num_threads(wanted);
    return wanted;
}

}  // namespace pellax
