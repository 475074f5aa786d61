/*
 * Tests the engine's mutex and thread calls through their return codes: 0 for success, 1 for an
 * unlock the caller has no right to make, 22 for a null or absent object, 36 for a lock its owner
 * already holds. The mutex calls take the address of the caller's pointer, which lets create fill
 * it and destroy clear it. Threads receive a single pointer argument, and tests that share data
 * with a joinable thread check it after thread_join.
 */
#include "system/threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "platform/threads.h"
#include "tests/support/event_wait.h"

namespace {

class MutexTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mutex_create(&mutex), 0); }
    void TearDown() override {
        // TearDown runs even after a fatal failure in SetUp, when the pointer may still be null.
        if (mutex) mutex_destroy(&mutex);
    }
    RtMutex* mutex = nullptr;
};

TEST_F(MutexTest, OwnerLockingAgainGets36AndOneUnlockReleases) {
    EXPECT_EQ(mutex_lock(&mutex), 0);
    // The second lock neither blocks nor adds a level, so a single unlock releases the mutex.
    EXPECT_EQ(mutex_lock(&mutex), 36);
    EXPECT_EQ(mutex_unlock(&mutex), 0);
    EXPECT_EQ(mutex_unlock(&mutex), 1);  // released once, nothing left to release
}

TEST_F(MutexTest, UnlockWithoutLockIsNotPermitted) { EXPECT_EQ(mutex_unlock(&mutex), 1); }

struct StrangerUnlock {
    RtMutex** mutex;
    int result;
};

int unlock_from_other_thread(void* argument) {
    StrangerUnlock* job = static_cast<StrangerUnlock*>(argument);
    job->result = mutex_unlock(job->mutex);
    return 0;
}

TEST_F(MutexTest, UnlockByAnotherThreadFailsAndTheOwnerStillHoldsIt) {
    ASSERT_EQ(mutex_lock(&mutex), 0);
    // The -100 is neither 0 nor 1, so it shows if the thread never stored a result.
    StrangerUnlock job{&mutex, -100};
    ThreadHandle thread = thread_create(unlock_from_other_thread, &job, 1);
    ASSERT_NE(thread, -1);
    ASSERT_EQ(thread_join(thread, nullptr), 0);
    EXPECT_EQ(job.result, 1);
    // Had the other thread's unlock released the mutex, this lock would return 0.
    EXPECT_EQ(mutex_lock(&mutex), 36);   // still ours
    EXPECT_EQ(mutex_unlock(&mutex), 0);  // and ours alone to release
}

struct SharedCounter {
    RtMutex** mutex;
    int64_t value;
    // Atomic because a failed lock is counted without the mutex held; value stays plain, so the
    // mutex alone protects it.
    std::atomic<int> errors;
};

int add_many(void* argument) {
    SharedCounter* counter = static_cast<SharedCounter*>(argument);
    for (int i = 0; i < 20000; ++i) {
        if (mutex_lock(counter->mutex) != 0) counter->errors++;
        // Read and write are separate steps: without exclusion both threads could read 5 and both
        // store 6, losing one increment and ending below 40000.
        int64_t v = counter->value;
        counter->value = v + 1;
        if (mutex_unlock(counter->mutex) != 0) counter->errors++;
    }
    return 0;
}

TEST_F(MutexTest, TwoThreadsExcludeEachOther) {
    SharedCounter counter{&mutex, 0, {0}};
    ThreadHandle a = thread_create(add_many, &counter, 1);
    ThreadHandle b = thread_create(add_many, &counter, 1);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    EXPECT_EQ(thread_join(a, nullptr), 0);
    EXPECT_EQ(thread_join(b, nullptr), 0);
    EXPECT_EQ(counter.value, 40000);
    EXPECT_EQ(counter.errors.load(), 0);
}

TEST(MutexNull, EveryOperationRejectsANullAddressOrMutex) {
    EXPECT_EQ(mutex_create(nullptr), 22);
    RtMutex* none = nullptr;
    EXPECT_EQ(mutex_lock(&none), 22);
    EXPECT_EQ(mutex_unlock(&none), 22);
    EXPECT_EQ(mutex_destroy(&none), 22);
    EXPECT_EQ(mutex_lock(nullptr), 22);
    EXPECT_EQ(mutex_unlock(nullptr), 22);
    EXPECT_EQ(mutex_destroy(nullptr), 22);
}

TEST(MutexNull, DestroyClearsThePointerSoASecondDestroyGets22) {
    RtMutex* mutex = nullptr;
    ASSERT_EQ(mutex_create(&mutex), 0);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex_destroy(&mutex), 0);
    EXPECT_EQ(mutex, nullptr);
    EXPECT_EQ(mutex_destroy(&mutex), 22);
}

// The pointer's bits are the number itself, so it must not be dereferenced.
int return_argument(void* argument) { return int(reinterpret_cast<intptr_t>(argument)); }

std::atomic<int> detached_runs{0};

int count_run(void*) {
    detached_runs++;
    return 0;
}

TEST(Threads, JoinableThreadHandsBackItsResultAsExitCode) {
    // Exit codes are unsigned, so -5 comes back as 2^32 - 5, which is 0xFFFFFFFB.
    struct Case {
        intptr_t result;
        uint32_t code;
    } cases[] = {{1234, 1234u}, {0, 0u}, {-5, 0xFFFFFFFBu}};
    for (const Case& c : cases) {
        ThreadHandle thread = thread_create(return_argument, reinterpret_cast<void*>(c.result), 1);
        ASSERT_NE(thread, 0);
        ASSERT_NE(thread, -1);
        // No case expects 77, so a join that leaves the code unwritten fails.
        uint32_t code = 77;
        EXPECT_EQ(thread_join(thread, &code), 0);
        EXPECT_EQ(code, c.code);
    }
}

TEST(Threads, NotJoinableThreadReturnsZeroAndRuns) {
    int before = detached_runs.load();
    // Here 0 means success without a handle; with nothing to join, the counter is the only sign
    // that the thread ran.
    EXPECT_EQ(thread_create(count_run, nullptr, 0), 0);
    EXPECT_TRUE(qx_test::wait_for([&] { return detached_runs.load() != before; }));
    EXPECT_EQ(detached_runs.load(), before + 1);
}

TEST(Threads, JoiningNoThreadFails) {
    uint32_t code = 9;
    EXPECT_EQ(thread_join(0, &code), 22);
    EXPECT_EQ(thread_join(-1, &code), 22);
    EXPECT_EQ(code, 9u);
}

int report_thread_id(void* argument) {
    *static_cast<uint32_t*>(argument) = platform_thread_id();
    return 0;
}

// Each thread asks the system for its id once; the answers must still tell threads apart, and a
// forked child, whose one thread is new, must not keep its parent's.
TEST(Threads, ThreadIdsStayDistinctAndAForkedChildHasItsOwn) {
    const uint32_t own = platform_thread_id();
    EXPECT_NE(own, 0u);
    EXPECT_EQ(platform_thread_id(), own);
    uint32_t other = 0;
    ThreadHandle thread = thread_create(report_thread_id, &other, 1);
    ASSERT_NE(thread, 0);
    ASSERT_EQ(thread_join(thread, nullptr), 0);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, own);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    // On Linux a process's first thread has the process id as its thread id, so an id kept from
    // the parent would differ. _exit reports the verdict without running the test program's exit
    // handlers in the child.
    if (child == 0) _exit(platform_thread_id() == uint32_t(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
