// POSIX threads behind the engine's thread layer and mutex.
#include "platform/threads.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <new>

// Starts, joins and identifies POSIX threads and wraps a recursive pthread mutex in an opaque lock
// type. A joinable thread's pthread_t travels as a 64-bit handle that the join call turns back; a
// detached thread gives out 0, which the join call refuses. Thread ids are cached per thread and
// forgotten in a forked child.
static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "thread handles must fit 64 bits");

bool platform_thread_start(PlatformThreadEntry entry, void* argument, bool joinable,
                           uint64_t* handle) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, entry, argument) != 0) return false;
    if (joinable) {
        *handle = uint64_t(thread);
    } else {
        pthread_detach(thread);
        *handle = 0;
    }
    return true;
}

bool platform_thread_join(uint64_t handle, uint32_t* exit_code) {
    void* result = nullptr;
    if (handle == 0 || pthread_join(pthread_t(handle), &result) != 0) return false;
    // An entry that returns (void*)7 gives 7; higher pointer bits are cut off.
    if (exit_code) *exit_code = uint32_t(uintptr_t(result));
    return true;
}

namespace {

// The id is asked at every lock and unlock of the engine's mutex, so each thread asks the system
// once. A forked child's one thread takes its own id again.
thread_local uint32_t own_thread_id = 0;

void forget_thread_id() { own_thread_id = 0; }

}  // namespace

uint32_t platform_thread_id() {
    if (own_thread_id == 0) {
        // A static local is set once per process, so the fork handler is registered once, before
        // the first id is cached.
        static const bool watching_forks = pthread_atfork(nullptr, nullptr, forget_thread_id) == 0;
        (void)watching_forks;
        own_thread_id = uint32_t(syscall(SYS_gettid));
    }
    return own_thread_id;
}

void platform_thread_yield() { sched_yield(); }

void platform_sleep_ms(uint32_t milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part has to stay below one second.
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left back into wait, so the loop sleeps just the
    // rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

struct PlatformLock {
    pthread_mutex_t mutex;
};

PlatformLock* platform_lock_create() {
    PlatformLock* lock = new (std::nothrow) PlatformLock;
    if (!lock) return nullptr;
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutex_init(&lock->mutex, &attributes) == 0;
        // The mutex keeps its own settings, so the attributes can go whether or not it was made.
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made) {
        delete lock;
        return nullptr;
    }
    return lock;
}

void platform_lock_enter(PlatformLock* lock) { pthread_mutex_lock(&lock->mutex); }

void platform_lock_leave(PlatformLock* lock) { pthread_mutex_unlock(&lock->mutex); }

void platform_lock_destroy(PlatformLock* lock) {
    if (!lock) return;
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}
