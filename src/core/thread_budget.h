#pragma once

namespace pellax {

// One number caps every pool of threads in the process: OpenMP's teams, OpenEXR's pool, and
// the OpenColorIO processors, which run inside OpenMP's loops. It is OpenMP's team size when
// the process started (OMP_NUM_THREADS, else the cores the process may run on), or the share
// of it a batch gives each of its jobs.
int threadBudget();

// Sets the budget (at least 1). A batch gives each job its share before any file is read,
// since OpenEXR's pool is sized once, at its first use.
void setThreadBudget(int threads);

// Between parallel regions OpenMP's idle threads spin before they sleep: 300000 rounds while
// the process has no more OpenMP threads than cores, 1000 otherwise. A program that runs one
// team capped to the cores spins the long way at every region's end: a 4K render of
// pellax-cli took 2.2 times the CPU time and 1.7 times the wall time on a busy machine. OpenMP
// reads its setting once, as it is loaded, so this sets the short spin and starts the
// program again (argv as main got it); a setting of the user's stays, and the program goes
// on as it is where it cannot be started again. Call it first thing in main.
void shortenOpenMpSpin(char** argv);

// The programs call this first: it takes the budget from the main thread's OpenMP setting
// and caps malloc's arenas. glibc gives threads arenas of their own, each reserving 64 MB of
// address space, so a render with 30 threads needed 1.8 GB of it under a 500 MB peak.
void setUpProcessThreads();

// Starts the calling thread's OpenMP team at the budget's size, or with as many threads as
// can be started now (a limited address space, a cap on processes), and makes that the
// thread's team size. OpenMP ends the process when a thread of a parallel region cannot be
// started, so a thread calls this before its first parallel region: what follows runs with
// fewer threads, or fails for want of memory where it allocates. Returns the team size.
int startThreadTeam();

// How many more threads (up to `wanted`) can be started now, each with the default stack.
int startableThreads(int wanted);

}  // namespace pellax
