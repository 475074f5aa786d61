/*
 * Checks how routines of shared libraries are bound to pointer slots, either at once by
 * declare_resolve or later, when declare_register has noted the slots and declare_load_all goes
 * through them. The registry is shared by the whole process: the fixture empties its entries
 * around each test, but loaded libraries stay, so tests compare library counts with an earlier
 * reading. Failures show up as null slots and as lines in the error log, which the fixture moves
 * to a scratch folder.
 */
#include "system/declare_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/debugger.h"
#include "process_test_support.h"
#include "system/error_log.h"

namespace {

using process_test::read_file;
using process_test::SavedEnvironment;
using process_test::ScratchFolder;

const std::string kLibraryFolder = QX_DECLARED_LIB_DIR;
// Requests for declared_lib.dll must end up at this file, so its name needs both the "lib" in
// front and the ".so" behind.
const std::string kLibraryPath = kLibraryFolder + "/libdeclared_lib.so";

using BinaryRoutine = int (*)(int, int);
using UnaryRoutine = int (*)(int);

// Each test logs into a folder of its own, so that the log holds only its lines.
class DeclareTest : public ::testing::Test {
protected:
    // TMPDIR has to change before anything is logged, since the log's path follows it.
    void SetUp() override {
        platform_env_set("TMPDIR", folder.path().c_str());
        grow_array_clear(&declare_registry_instance().entries, false);
    }
    // Entries hold the addresses of local variables in the test bodies. One left behind would make
    // a later declare_load_all write through a dangling pointer.
    void TearDown() override { grow_array_clear(&declare_registry_instance().entries, false); }
    std::string log() { return read_file(error_log_path()); }

    ScratchFolder folder;
    // Built before SetUp runs, so it sees TMPDIR as it was, and destroyed before the folder, which
    // is declared above it.
    SavedEnvironment saved{{"TMPDIR"}};
};

TEST_F(DeclareTest, RoutinesOfOneLibraryBindAndTheLibraryLoadsOnce) {
    DeclareRegistry& registry = declare_registry_instance();
    int32_t loaded_before = registry.module_handles.count;
    void* add = reinterpret_cast<void*>(1);
    void* twice = nullptr;
    void* negate = nullptr;
    declare_resolve(kLibraryPath.c_str(), "declared_add", &add);
    declare_resolve(kLibraryPath.c_str(), "declared_twice", &twice);
    declare_resolve(kLibraryPath.c_str(), "declared_negate", &negate);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(twice, nullptr);
    ASSERT_NE(negate, nullptr);
    EXPECT_EQ(reinterpret_cast<BinaryRoutine>(add)(2, 3), 5);
    EXPECT_EQ(reinterpret_cast<UnaryRoutine>(twice)(21), 42);
    EXPECT_EQ(reinterpret_cast<UnaryRoutine>(negate)(4), -4);
    // At most one more, not exactly one: another test in the same process may have loaded the
    // library already.
    EXPECT_LE(registry.module_handles.count, loaded_before + 1);
    EXPECT_EQ(registry.module_handles.count, registry.module_names.count);
    EXPECT_EQ(log(), "");
}

TEST_F(DeclareTest, DllNamesFindTheSharedObjectAndMatchWithoutRegardToCase) {
    std::string dll = kLibraryFolder + "/declared_lib.dll";
    void* add = nullptr;
    declare_resolve(dll.c_str(), "declared_add", &add);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(reinterpret_cast<BinaryRoutine>(add)(40, 2), 42);

    // No file has this spelling: only the match with the loaded library can bind it.
    DeclareRegistry& registry = declare_registry_instance();
    // Read after the first binding, so the count must now stay exactly the same.
    int32_t loaded = registry.module_handles.count;
    std::string shouted = kLibraryFolder + "/DECLARED_LIB.DLL";
    void* twice = nullptr;
    declare_resolve(shouted.c_str(), "declared_twice", &twice);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(reinterpret_cast<UnaryRoutine>(twice)(8), 16);
    EXPECT_EQ(registry.module_handles.count, loaded);
}

TEST_F(DeclareTest, MissingLibraryIsReportedForEveryEntryAndSlotsStayZero) {
    debugger_force_attached(0);
    // The slots start at a non-null value to show that registering alone already clears them,
    // before any library is tried.
    void* first = reinterpret_cast<void*>(1);
    void* second = reinterpret_cast<void*>(1);
    declare_register("No/Such_Library.DLL", "a", &first);
    declare_register("No/Such_Library.DLL", "b", &second);
    EXPECT_EQ(first, nullptr);
    testing::internal::CaptureStderr();
    declare_load_all();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    debugger_force_attached(-1);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // The library's name is logged in lower case, and once for each entry that wanted it, not once
    // for each library.
    EXPECT_EQ(log(),
              "Delay load DLLs\n"
              "DECLARE module not found: no/such_library.dll\n"
              "DECLARE module not found: no/such_library.dll\n");
}

TEST_F(DeclareTest, MissingEntryIsReportedToLogAndAttachedDebugger) {
    debugger_force_attached(1);
    void* slot = reinterpret_cast<void*>(1);
    declare_register(kLibraryPath.c_str(), "declared_missing", &slot);
    testing::internal::CaptureStderr();
    declare_load_all();
    std::string debugger = testing::internal::GetCapturedStderr();
    debugger_force_attached(-1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(log(), "Delay load DLLs\nDECLARE entry not found: declared_missing\n");
    // Searched for, not compared whole, since other output may surround it.
    EXPECT_NE(debugger.find("TXDECLARE entry not found: declared_missing\n"), std::string::npos);
}

TEST_F(DeclareTest, NothingRegisteredWritesNoLine) {
    declare_load_all();
    EXPECT_EQ(log(), "");
}

// Both slots must outlive declare_load_all, because they are filled only there. Success adds
// nothing to the log beyond the heading.
TEST_F(DeclareTest, LoadAllBindsInRegistrationOrder) {
    void* add = nullptr;
    void* twice = nullptr;
    declare_register(kLibraryPath.c_str(), "declared_add", &add);
    declare_register(kLibraryPath.c_str(), "declared_twice", &twice);
    EXPECT_EQ(declare_registry_instance().entries.count, 2);
    declare_load_all();
    ASSERT_NE(add, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(reinterpret_cast<BinaryRoutine>(add)(1, 1), 2);
    EXPECT_EQ(log(), "Delay load DLLs\n");
}

}  // namespace
