// The engine's non-recursive mutex and its thin thread layer. Results are error numbers:
// 0 success, 22 invalid argument, 12 out of memory, 36 deadlock (the owner locks again),
// 1 not permitted (unlock by a thread that does not hold the mutex).
#pragma once

#include <cstdint>

// Opaque: callers keep a pointer to one and pass the pointer's address to every operation.
struct RtMutex;

enum MutexResult : int {
    MUTEX_OK = 0,
    MUTEX_NOT_PERMITTED = 1,
    MUTEX_OUT_OF_MEMORY = 12,
    MUTEX_INVALID = 22,
    MUTEX_DEADLOCK = 36,
};

// A new mutex with no owner stored through mutex: 0, 22 for a null address, 12 without memory.
int mutex_create(RtMutex** mutex);

// Waits for the mutex and makes the caller its owner: 0. The owner locking again gets 36 and
// the mutex stays held once. 22 for a null address or mutex.
int mutex_lock(RtMutex** mutex);

// Releases the mutex held by the caller: 0. 1 when nobody or another thread holds it (nothing
// is released). 22 for a null address or mutex.
int mutex_unlock(RtMutex** mutex);

// Frees the mutex and nulls the caller's pointer: 0, or 22 for a null address or mutex. The
// mutex must not be held.
int mutex_destroy(RtMutex** mutex);

// A thread's routine: one pointer-sized argument, an int result that becomes its exit code.
using ThreadRoutine = int (*)(void* argument);

// 0: not joinable; -1: failure; other values are handles for thread_join.
using ThreadHandle = intptr_t;

// Starts routine(argument) on a new thread. Joinable: returns its handle for thread_join; not
// joinable: returns 0. -1 when memory (errno is then 12) or the thread cannot be had.
ThreadHandle thread_create(ThreadRoutine routine, void* argument, int joinable);

// Waits for a joinable thread, stores its routine's result through exit_code (may be null) and
// releases the handle: 0. 22 when the wait fails; the handle then stays valid.
int thread_join(ThreadHandle thread, uint32_t* exit_code);

void thread_yield();

// Suspends the calling thread; negative times count as 0.
void thread_sleep(int32_t milliseconds);
