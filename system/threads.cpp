// RtMutex on the platform's recursive lock plus an owner id, so that a second lock by the owner
// and an unlock by a stranger are detected instead of deadlocking or corrupting the lock.
#include "system/threads.h"

#include <atomic>
#include <cerrno>
#include <new>

#include "platform/threads.h"

struct RtMutex {
    PlatformLock* lock;
    // Written only by the thread holding the lock; read by unlock without it, which suffices to
    // tell the owner apart: only the owner itself can have stored its own id.
    std::atomic<uint32_t> owner;
};

int mutex_create(RtMutex** mutex) {
    if (!mutex) return MUTEX_INVALID;
    RtMutex* made = new (std::nothrow) RtMutex;
    if (!made) return MUTEX_OUT_OF_MEMORY;
    made->lock = platform_lock_create();
    if (!made->lock) {
        delete made;
        return MUTEX_OUT_OF_MEMORY;
    }
    made->owner.store(0);
    *mutex = made;
    return MUTEX_OK;
}

int mutex_lock(RtMutex** mutex) {
    if (!mutex || !*mutex) return MUTEX_INVALID;
    RtMutex* m = *mutex;
    uint32_t caller = platform_thread_id();
    platform_lock_enter(m->lock);
    if (m->owner.load() == caller) {
        platform_lock_leave(m->lock);  // undo this entry; the first one still holds it
        return MUTEX_DEADLOCK;
    }
    m->owner.store(caller);
    return MUTEX_OK;
}

int mutex_unlock(RtMutex** mutex) {
    if (!mutex || !*mutex) return MUTEX_INVALID;
    RtMutex* m = *mutex;
    uint32_t owner = m->owner.load();
    if (owner == 0 || owner != platform_thread_id()) return MUTEX_NOT_PERMITTED;
    m->owner.store(0);
    platform_lock_leave(m->lock);
    return MUTEX_OK;
}

int mutex_destroy(RtMutex** mutex) {
    if (!mutex || !*mutex) return MUTEX_INVALID;
    platform_lock_destroy((*mutex)->lock);
    delete *mutex;
    *mutex = nullptr;
    return MUTEX_OK;
}

namespace {

struct ThreadStart {
    ThreadRoutine routine;
    void* argument;
};

// First code of every new thread. The record is freed before the routine runs, so a routine
// that never returns leaks nothing.
void* thread_start_routine(void* record) {
    ThreadStart* start = static_cast<ThreadStart*>(record);
    ThreadRoutine routine = start->routine;
    void* argument = start->argument;
    delete start;
    int result = routine(argument);
    return reinterpret_cast<void*>(uintptr_t(uint32_t(result)));
}

}  // namespace

ThreadHandle thread_create(ThreadRoutine routine, void* argument, int joinable) {
    ThreadStart* start = new (std::nothrow) ThreadStart{routine, argument};
    if (!start) {
        errno = 12;
        return -1;
    }
    uint64_t handle = 0;
    if (!platform_thread_start(thread_start_routine, start, joinable != 0, &handle)) {
        delete start;
        return -1;
    }
    return joinable ? ThreadHandle(handle) : 0;
}

int thread_join(ThreadHandle thread, uint32_t* exit_code) {
    if (thread == 0 || thread == -1) return MUTEX_INVALID;
    uint32_t code = 0;
    if (!platform_thread_join(uint64_t(thread), &code)) return MUTEX_INVALID;
    if (exit_code) *exit_code = code;
    return MUTEX_OK;
}

void thread_yield() { platform_thread_yield(); }

void thread_sleep(int32_t milliseconds) {
    platform_sleep_ms(milliseconds > 0 ? uint32_t(milliseconds) : 0u);
}
