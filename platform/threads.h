// Threads and the recursive lock the engine's mutex is built on (POSIX threads).
#pragma once

#include <cstdint>

// A thread's first function: receives the start argument, returns the exit code in its low bits.
using PlatformThreadEntry = void* (*)(void* argument);

// Starts entry(argument) on a new thread with the default stack. joinable: *handle receives a
// nonzero handle for platform_thread_join; otherwise the thread is detached and *handle is 0.
// False when the thread cannot be created.
bool platform_thread_start(PlatformThreadEntry entry, void* argument, bool joinable,
                           uint64_t* handle);

// Waits without limit for a joinable thread; on success stores the low 32 bits of its entry's
// result and the handle is gone. False when the wait itself fails (the handle stays valid).
bool platform_thread_join(uint64_t handle, uint32_t* exit_code);

// The calling thread's id: nonzero and unique among the process's live threads.
uint32_t platform_thread_id();

void platform_thread_yield();
void platform_sleep_ms(uint32_t milliseconds);

// A recursive lock: the holder may enter again and must leave as often as it entered.
struct PlatformLock;

PlatformLock* platform_lock_create();  // null when it cannot be made
void platform_lock_enter(PlatformLock* lock);
void platform_lock_leave(PlatformLock* lock);
void platform_lock_destroy(PlatformLock* lock);
