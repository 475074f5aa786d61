/*
 * Tests the checked arrays behind the int, float, string, byte and record kinds: how sizes turn
 * into count, capacity and strides, which indices reach an element, and what resizing, copying,
 * appending and sorting leave behind. Expected results are literal shapes or plain models driven
 * through the same steps as the array. Cases that end the program run in a child process whose
 * standard output goes to a file for the parent to read. The step functions are registered to run
 * during that end, when a failing access returns to its caller instead of exiting.
 */
#include "runtime/language_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/debugger.h"
#include "runtime/program_end.h"
#include "runtime/runtime_error.h"
#include "runtime/string_search.h"
#include "runtime/string_sort.h"
#include "tests/runtime/end_capture.h"

namespace {

// The expected header of an array, written as one brace list: four sizes, element count, number of
// dimensions, capacity, then the strides of the second, third and fourth index. For 10 x 5 that is
// {10, 5, 0, 0, 50, 2, 56, 10, 50, 0}. The strides are running products of the sizes as stored, so
// an unused size of 0 makes the strides after it 0, while the count treats it as 1.
struct Shape {
    int32_t d0, d1, d2, d3, count, dims, capacity;
    int32_t stride2, stride3, stride4;
};

// The checks are non-fatal, so one wrong field still lets the others be reported.
void expect_shape(const RtArray& a, const Shape& s) {
    EXPECT_EQ(a.d0, s.d0);
    EXPECT_EQ(a.d1, s.d1);
    EXPECT_EQ(a.d2, s.d2);
    EXPECT_EQ(a.d3, s.d3);
    EXPECT_EQ(a.count, s.count);
    EXPECT_EQ(a.dims, s.dims);
    EXPECT_EQ(a.capacity, s.capacity);
    EXPECT_EQ(a.stride2, s.stride2);
    EXPECT_EQ(a.stride3, s.stride3);
    EXPECT_EQ(a.stride4, s.stride4);
}

// Both settings are global to the process, so they are put in a known state before a test and the
// forced debugger state is undone after it.
class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a debugger attached the runtime writes extra lines marked TX. Tests that expect
        // those lines switch it on themselves.
        debugger_force_attached(0);
        runtime_error_state = {0, 0, 0, 0};
    }
    void TearDown() override { debugger_force_attached(-1); }
};

TEST_F(ArrayTest, DimensionShapesAndCapacities) {
    RtArray a{};
    // Four zeros still give an int array storage: a count of 0 falls under the rule (count / 8) *
    // 8 + 8 and makes room for 8.
    array_dim_int(&a, 0, 0, 0, 0);
    EXPECT_NE(a.data, nullptr);
    expect_shape(a, {0, 0, 0, 0, 0, 0, 8, 0, 0, 0});

    array_dim_int(&a, 10, 5, 0, 0);
    // 10 x 5 holds 50 elements, and (50 / 8) * 8 + 8 = 56. An element (i, j) lies at i + 10 * j,
    // so the first index runs fastest.
    expect_shape(a, {10, 5, 0, 0, 50, 2, 56, 10, 50, 0});
    *array_element_int(&a, 9, 4) = 77;
    *array_element_int(&a, 0) = 5;
    // Kept to tell reuse from reallocation: the pointer must stay the same when the new shape fits
    // the old capacity.
    void* storage = a.data;
    array_dim_int(&a, 3, 0, 0, 0);  // fits: reused, the elements in use zeroed
    EXPECT_EQ(a.data, storage);
    expect_shape(a, {3, 0, 0, 0, 3, 1, 56, 3, 0, 0});
    EXPECT_EQ(*array_element_int(&a, 0), 0);

    array_dim_int(&a, 0, 5, 0, 0);
    // An empty shape does not reuse the larger block: the capacity drops from 56 to 8. The second
    // size is stored and counts as a dimension even though the first one is 0.
    expect_shape(a, {0, 5, 0, 0, 0, 2, 8, 0, 0, 0});

    array_dim_int(&a, 2, 3, 4, 5);
    // The strides are 2, 2 * 3 = 6 and 6 * 4 = 24, and 120 elements give (120 / 8) * 8 + 8 = 128.
    expect_shape(a, {2, 3, 4, 5, 120, 4, 128, 2, 6, 24});
    array_release_int(&a);
    EXPECT_EQ(a.data, nullptr);

    RtArray e{};
    // The exact form allocates the count itself, 7 * 3 = 21, with no spare elements.
    array_dim_int_exact(&e, 7, 3, 0, 0);
    expect_shape(e, {7, 3, 0, 0, 21, 2, 21, 7, 21, 0});
    array_dim_int_exact(&e, 0, 0, 0, 0);
    // Here the two forms differ on an empty shape: the exact one ends with no storage, the
    // ordinary one with room for 8.
    EXPECT_EQ(e.data, nullptr);
    EXPECT_EQ(e.capacity, 0);
    array_release_int(&e);

    RtArray f{};
    array_dim_float(&f, 9, 0, 0, 0);
    expect_shape(f, {9, 0, 0, 0, 9, 1, 16, 9, 0, 0});
    for (int i = 0; i < 9; ++i) EXPECT_EQ(*array_element_float(&f, i), 0.0);
    array_dim_float_exact(&f, 9, 0, 0, 0);
    EXPECT_EQ(f.capacity, 16);  // large enough: reused, whatever the rule
    array_release_float(&f);
    // After the release there is nothing to reuse, so the exact rule shows: 9 and not the 16 kept
    // above.
    array_dim_float_exact(&f, 9, 0, 0, 0);
    EXPECT_EQ(f.capacity, 9);
    array_release_float(&f);
}

TEST_F(ArrayTest, StringByteAndRecordArraysGrowBySixtyFour) {
    struct Case {
        int32_t s0;
        int32_t capacity;
    };
    // These kinds follow (count / 64) * 64 + 64 and get no storage for an empty array. The sizes
    // sit on both sides of a step: 63 gives 64, 64 already gives 128, and 130 gives 128 + 64 =
    // 192.
    const Case cases[] = {{0, 0}, {1, 64}, {63, 64}, {64, 128}, {130, 192}};
    for (const Case& c : cases) {
        RtArray s{}, b{}, r{}, q{};
        array_dim_string(&s, c.s0);
        array_dim_byte(&b, c.s0);
        array_dim_confetti(&r, c.s0);
        array_dim_rising_block(&q, c.s0);
        for (const RtArray* a : {&s, &b, &r, &q}) {
            EXPECT_EQ(a->capacity, c.capacity) << c.s0;
            EXPECT_EQ(a->data == nullptr, c.capacity == 0) << c.s0;
        }
        // The last element in use is read, since it is the one that a clearing loop ending too
        // early would miss. An array of size 0 has no such element, and the access would end the
        // program.
        if (c.s0 > 0) {
            EXPECT_EQ(array_element_string(&s, c.s0 - 1)->length, 0);
            EXPECT_EQ(*array_element_byte(&b, c.s0 - 1), 0);
            EXPECT_EQ(array_element_confetti(&r, c.s0 - 1)->direction, 0.0);
            EXPECT_EQ(array_element_rising_block(&q, c.s0 - 1)->speed, 0.0);
        }
        array_release_string(&s);
        array_release_byte(&b);
        array_release_confetti(&r);
        array_release_rising_block(&q);
    }
}

// A kind's failed access, its element left aside.
template <auto failed>
void fails(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l) {
    // Dropping whatever the function returns gives the element kinds one common signature, so that
    // a single table column can hold them.
    failed(a, i, j, k, l);
}

// The operations of every element kind side by side: the kinds differ only in the capacity a
// dimensioning gives, whether they resize, and how many levels their bounds report shows.
TEST_F(ArrayTest, EveryElementKindKeepsItsOwnRules) {
    using Shape4 = void (*)(RtArray*, int32_t, int32_t, int32_t, int32_t);
    using Indices = void (*)(const RtArray&, int32_t, int32_t, int32_t, int32_t);
    // One row per element kind. The test calls through these pointers, so a new kind needs a row
    // here and no code of its own.
    struct Case {
        const char* kind;
        Shape4 dim;
        Shape4 resize;  // null: the kind does not resize
        void (*release)(RtArray*);
        Indices report;
        Indices fail;
        // The capacities after dimensioning to 0 and to 9 elements. Nine tells the rules apart: (9
        // / 8) * 8 + 8 = 16 against (9 / 64) * 64 + 64 = 64.
        int32_t capacity_of_none, capacity_of_nine;
        // True where the bounds report shows the fourth index as well; the other kinds stop at
        // three.
        bool four_levels;
    };
    const Case cases[] = {
        {"int", array_dim_int, array_resize_int, array_release_int, array_report_bounds_int,
         fails<array_access_failed_int>, 8, 16, false},
        {"float", array_dim_float, array_resize_float, array_release_float,
         array_report_bounds_float, fails<array_access_failed_float>, 8, 16, false},
        {"string", array_dim_string, array_resize_string, array_release_string,
         array_report_bounds_string, fails<array_access_failed_string>, 0, 64, true},
        {"byte", array_dim_byte, nullptr, array_release_byte, array_report_bounds_byte,
         fails<array_access_failed_byte>, 0, 64, true},
        {"confetti", array_dim_confetti, array_resize_confetti, array_release_confetti,
         array_report_bounds_confetti, fails<array_access_failed_confetti>, 0, 64, false},
        {"rising block", array_dim_rising_block, array_resize_rising_block,
         array_release_rising_block, array_report_bounds_rising_block,
         fails<array_access_failed_rising_block>, 0, 64, false},
    };
    // The pattern that matches just the text.
    auto exactly = [](const std::string& text) {
        // Exit tests search for the pattern anywhere in the output, so the anchors are what rule
        // out additional lines. Brackets are the characters of these reports that a regular
        // expression would read as syntax, hence the backslash before them.
        std::string pattern = "^";
        for (char ch : text) {
            if (ch == '[' || ch == ']') pattern += '\\';
            pattern += ch;
        }
        return pattern + "$";
    };
    // The failing index is the fourth one, 9 in a size of 5. A report of three levels therefore
    // shows nothing out of range, and this is the output expected of those kinds.
    const std::string three = "bounds: [   2][   3][   4]\naccess: [   1][   2][   3]\n";
    const std::string four = "bounds: [   2][   3][   4][   5]\naccess: [   1][   2][   3][   9]\n";
    for (const Case& c : cases) {
        RtArray a{};
        c.dim(&a, 0, 0, 0, 0);
        EXPECT_EQ(a.capacity, c.capacity_of_none) << c.kind;
        c.dim(&a, 9, 0, 0, 0);
        EXPECT_EQ(a.capacity, c.capacity_of_nine) << c.kind;
        c.dim(&a, 2, 3, 4, 5);
        // 120 elements give 128 under both capacity rules, so one expected shape serves every row.
        expect_shape(a, {2, 3, 4, 5, 120, 4, 128, 2, 6, 24});
        testing::internal::CaptureStderr();
        c.report(a, 1, 2, 3, 9);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.four_levels ? four : three) << c.kind;
        // A failed access reports through the kind's own report, then ends the program.
        EXPECT_EXIT(c.fail(a, 1, 2, 3, 9), testing::ExitedWithCode(1),
                    exactly(c.four_levels ? four : three))
            << c.kind;
        // Byte arrays have no resize, and their row holds null here.
        if (c.resize) {
            c.resize(&a, 9, 1, 0, 0);
            // Unlike a dimensioning that fits, a resize brings the capacity back to what the rule
            // gives for the new count: from 128 to 16 or 64 for 9 elements. The second size of 1
            // still counts as a dimension.
            expect_shape(a, {9, 1, 0, 0, 9, 2, c.capacity_of_nine, 9, 9, 0});
        }
        c.release(&a);
        EXPECT_EQ(a.data, nullptr) << c.kind;
        // A release clears the sizes and strides along with the storage, so the header is the same
        // as that of an array that was never dimensioned.
        expect_shape(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(array_limits_in_step(a)) << c.kind;
    }
}

TEST_F(ArrayTest, RedimensionEmptiesStringsInUse) {
    RtArray s{};
    array_dim_string(&s, 4);
    string_assign_text(array_element_string(&s, 0), "kept?");
    string_assign_text(array_element_string(&s, 3), "beyond");
    void* storage = s.data;
    // Two strings fit the capacity of 64 that four were given, so the block stays and the old
    // texts have to be emptied in place.
    array_dim_string(&s, 2);
    EXPECT_EQ(s.data, storage);
    EXPECT_EQ(array_element_string(&s, 0)->length, 0);
    array_release_string(&s);
}

TEST_F(ArrayTest, NegativeSecondSizeIsStoredAndEveryAccessFails) {
    RtArray a{};
    array_dim_int(&a, 4, -3, 0, 0);
    EXPECT_EQ(a.d1, -3);
    // A size that is not positive counts as a factor of 1, so 4 x -3 holds 4 elements and still
    // has two dimensions.
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(a.dims, 2);
    // Even 0 fails as a second index here. An unused dimension of size 0 accepts index 0, but a
    // negative size accepts nothing, and the last two values show that it does not count from the
    // end either.
    for (int32_t j : {0, 1, -1, -3}) {
        int32_t i = 0;
        EXPECT_LT(array_offset(a, i, j, 0, 0), 0) << j;
    }
    array_release_int(&a);
}

TEST_F(ArrayTest, OversizedShapesAreAllocationFailures) {
    // Counts or capacities past the 32-bit range must never wrap into a small allocation.
    const int32_t shapes[][4] = {
        {65536, 65536, 0, 0},
        {2147483647, 1, 0, 0},  // count fits, capacity (count / 8) * 8 + 8 does not
        {1024, 1024, 1024, 1024},
        {2, 2147483647, 2, 0},
    };
    // In 32 bits 65536 * 65536 and 1024 to the fourth power both wrap to 0, and 2 * 2147483647 * 2
    // wraps to -4. The count 2147483647 fits, but its capacity of 2147483648 is one too many.
    for (const auto& s : shapes) {
        // No debugger is attached, so the empty pattern accepts whatever is printed and the exit
        // code alone decides.
        EXPECT_EXIT(
            {
                RtArray a{};
                array_dim_int(&a, s[0], s[1], s[2], s[3]);
            },
            testing::ExitedWithCode(1), "")
            << s[0] << "x" << s[1];
    }
    // Exit tests match standard error only. Standard output goes to a file instead, which the
    // parent reads once the child has ended.
    const std::string out = end_capture_path("oversize");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            debugger_force_attached(1);
            RtArray a{};
            array_dim_string(&a, 2147483647, 0, 0, 0);
        },
        testing::ExitedWithCode(1), "TXerror: 7\n");
    // The line "exit" in the captured output shows that the failed allocation went through the
    // program's ordinary end.
    EXPECT_EQ(end_capture_read(out), "exit\n");
}

TEST_F(ArrayTest, CheckedAccessRules) {
    RtArray a{};
    array_dim_int(&a, 5);
    for (int i = 0; i < 5; ++i) *array_element_int(&a, i) = i * 10;
    EXPECT_EQ(*array_element_int(&a, -1), 40);  // -1 is the last element
    // A negative first index has the first size added once: -5 + 5 = 0, the first element.
    EXPECT_EQ(*array_element_int(&a, -5), 0);
    // Index 0 is accepted in a dimension the array does not use, so a list can also be read with
    // two indices.
    EXPECT_EQ(*array_element_int(&a, 2, 0), 20);

    struct Case {
        int32_t i, j, k, l;
    };
    // The first two lie just outside the list on either side, the next two use 1 in an unused
    // dimension, and the last two show that indices after the first do not count from the end.
    const Case failing[] = {{-6, 0, 0, 0}, {5, 0, 0, 0}, {2, 1, 0, 0},
                            {2, 0, 1, 0},  {2, 0, 0, -1}, {2, -1, 0, 0}};
    for (const Case& c : failing) {
        // array_offset writes the adjusted first index back through its parameter, so it is given
        // a copy and the message below can still show the index that was asked for.
        int32_t i = c.i;
        EXPECT_LT(array_offset(a, i, c.j, c.k, c.l), 0) << c.i << "," << c.j;
    }
    int32_t adjusted = -6;
    array_offset(a, adjusted, 0, 0, 0);
    // -6 + 5 = -1 is still negative, so the access fails and the caller is left with -1.
    EXPECT_EQ(adjusted, -1);  // the report shows the index after counting from the end

    RtArray never{};
    int32_t zero = 0;
    // An array that was never dimensioned has no element 0, so the lookup has to fail and not
    // return offset 0 into null storage.
    EXPECT_LT(array_offset(never, zero, 0, 0, 0), 0);

    array_dim_int(&a, 4, 3, 2, 0);
    *array_element_int(&a, 3, 2, 1) = 99;
    // Read straight from the storage to pin the layout: 3 + 2 * 4 + 1 * 12 = 23, the last of the
    // 24 elements.
    EXPECT_EQ(static_cast<int32_t*>(a.data)[3 + 2 * 4 + 1 * 12], 99);
    EXPECT_EQ(*array_element_int3(&a, 3, 2, 1), 99);
    array_release_int(&a);
}

TEST_F(ArrayTest, BoundsReportLines) {
    RtArray a{};
    array_dim_int(&a, 10, 5);
    // With a debugger attached a report is written twice, first with the TX prefix and then plain.
    debugger_force_attached(1);
    testing::internal::CaptureStderr();
    array_report_bounds_int(a, 12, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TXbounds: [  10][   5]\nTXaccess: [  12][   0]\n"
              "bounds: [  10][   5]\naccess: [  12][   0]\n");

    debugger_force_attached(0);
    array_dim_int(&a, 2, 3, 4, 5);
    RtArray b{};
    array_dim_byte(&b, 2, 3, 4, 5);
    testing::internal::CaptureStderr();
    // The array has four dimensions but the int report stops at three, while the byte report below
    // shows four. An array of two dimensions, as above, shows two.
    array_report_bounds_int(a, 1, 2, 3, 4);
    array_report_bounds_byte(b, 1, 2, 3, 4);
    // The float report is given the int array: its lines hold nothing but sizes and indices, so
    // the element type does not matter.
    array_report_bounds_float(a, -1, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bounds: [   2][   3][   4]\naccess: [   1][   2][   3]\n"
              "bounds: [   2][   3][   4][   5]\naccess: [   1][   2][   3][   4]\n"
              "bounds: [   2][   3][   4]\naccess: [  -1][   0][   0]\n");
    array_release_int(&a);
    array_release_byte(&b);
}

TEST_F(ArrayTest, FailedAccessReportsAndEndsTheProgram) {
    const std::string out = end_capture_path("access");
    // The third index 5 is out of range for a size of 2. The three-index accessor leaves two
    // reports, the first with the third index shown as 0 and the second with the 5. Each is
    // doubled for the debugger, and error 9 follows.
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            debugger_force_attached(1);
            RtArray a{};
            array_dim_int(&a, 4, 3, 2);
            array_element_int3(&a, 1, 1, 5);
        },
        testing::ExitedWithCode(1),
        "^TXbounds: \\[   4\\]\\[   3\\]\\[   2\\]\nTXaccess: \\[   1\\]\\[   1\\]\\[   0\\]\n"
        "bounds: \\[   4\\]\\[   3\\]\\[   2\\]\naccess: \\[   1\\]\\[   1\\]\\[   0\\]\n"
        "TXbounds: \\[   4\\]\\[   3\\]\\[   2\\]\nTXaccess: \\[   1\\]\\[   1\\]\\[   5\\]\n"
        "bounds: \\[   4\\]\\[   3\\]\\[   2\\]\naccess: \\[   1\\]\\[   1\\]\\[   5\\]\n"
        "TXerror: 9\n$");
    EXPECT_EQ(end_capture_read(out), "exit\n");

    // Without a debugger there is no error line, and the index -6 is reported as -1 because the
    // size 5 has been added to it.
    EXPECT_EXIT(
        {
            RtArray s{};
            array_dim_string(&s, 5);
            array_element_string(&s, -6);
        },
        testing::ExitedWithCode(1), "^bounds: \\[   5\\]\naccess: \\[  -1\\]\n$");
}

// Runs as a step of the program's end. A failing access there cannot end the program a second
// time, so it reports, hands back a zeroed scratch element, and the code after it goes on.
void step_with_bad_access() {
    RtArray a{};
    array_dim_int(&a, 2);
    *array_element_int(&a, 7) = 1234;  // the end is under way: lands in a scratch element
    // This array has no storage at all, so the scratch element must be a string that can take an
    // assignment.
    RtArray s{};
    string_assign_text(array_element_string(&s, 0), "scratch");
    // Element 1 must still be 0: the 1234 written through index 7 may not have reached the array.
    printf("continued %d\n", *array_element_int(&a, 1));
    // An access whose element is never read still fails, and two alike fail twice.
    array_element_int(&a, 8);
    // Prints 0 although 1234 went into a scratch element earlier, because the scratch is zeroed
    // again at each failure. Both accesses have to be made, since the test expects two reports for
    // index 9.
    printf("twice %d\n", *array_element_int(&a, 9) + *array_element_int(&a, 9));
    // A walk that fails at the end of each row goes on with the array's own elements.
    RtArray b{};
    array_dim_int(&b, 2, 2);
    // Fills the storage with 1, 2, 11, 12.
    for (int32_t j = 0; j < 2; ++j) {
        for (int32_t i = 0; i < 2; ++i) *array_element_int(&b, i, j) = 10 * j + i + 1;
    }
    int32_t sum = 0;
    for (int32_t j = 0; j < 2; ++j) {
        // The inner loop runs one index too far. An unchecked (2, 0) would land on offset 2 and
        // read the 11 of the next row; the checked one adds 0, so the sum is 1 + 2 + 11 + 12 = 26.
        for (int32_t i = 0; i < 3; ++i) sum += *array_element_int(&b, i, j);
    }
    printf("walk %d\n", sum);
    array_release_int(&b);
    array_release_int(&a);
}

TEST_F(ArrayTest, FailedAccessDuringTheEndStaysInsideMemory) {
    const std::string out = end_capture_path("access_in_step");
    // The pattern lists the reports in call order. The free part in the middle covers what the
    // access to the string array without storage prints.
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            program_end_register(step_with_bad_access);
            program_end();
        },
        testing::ExitedWithCode(1),
        "bounds: \\[   2\\]\naccess: \\[   7\\]\n(.*\n)*"
        "bounds: \\[   2\\]\naccess: \\[   8\\]\n"
        "bounds: \\[   2\\]\naccess: \\[   9\\]\n"
        "bounds: \\[   2\\]\naccess: \\[   9\\]\n"
        "bounds: \\[   2\\]\\[   2\\]\naccess: \\[   2\\]\\[   0\\]\n"
        "bounds: \\[   2\\]\\[   2\\]\naccess: \\[   2\\]\\[   1\\]\n");
    // The step ran to its last line, and the program's end then finished as usual.
    EXPECT_EQ(end_capture_read(out), "continued 0\ntwice 0\nwalk 26\nexit\n");
}

// Each read comes straight after a failing access, with no other call between that the
// optimiser must assume writes memory: only the access itself sets the error word and zeroes
// the element it hands back.
void step_reads_after_failed_access() {
    RtArray a{};
    array_dim_int(&a, 2);
    // One pass uses an index written in the code and the other an index that must be loaded at run
    // time, so the compiler cannot settle both accesses from constants.
    volatile int32_t far_index = 7;
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t at = pass == 0 ? 7 : far_index;
        // Cleared first, so that a 9 read next can only come from the access in between.
        runtime_error_state.error_code = 0;
        int32_t* element = array_element_int(&a, at);
        const int32_t code = runtime_error_state.error_code;
        runtime_error_state.error_code = 0;
        *element = 7;
        // The second failure hands back the same scratch element and zeroes it again, so the 7
        // just written through the first pointer must read as 0 in the line printed below.
        array_element_int(&a, at + 1);
        printf("%s %d %d %d\n", pass == 0 ? "constant" : "volatile", code,
               runtime_error_state.error_code, *element);
    }
    array_release_int(&a);
}

TEST_F(ArrayTest, FailedAccessDuringTheEndIsSeenStraightAfter) {
    const std::string out = end_capture_path("access_seen");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            program_end_register(step_reads_after_failed_access);
            program_end();
        },
        testing::ExitedWithCode(1), "");
    // Both passes must print the same values: error 9 after each access and a zeroed element.
    EXPECT_EQ(end_capture_read(out), "constant 9 9 0\nvolatile 9 9 0\nexit\n");
}

TEST_F(ArrayTest, ResizeKeepsElementsAtTheirIndices) {
    RtArray a{};
    array_dim_int(&a, 5);
    for (int i = 0; i < 5; ++i) *array_element_int(&a, i) = i + 1;
    array_resize_int(&a, 5, 3);
    // 15 elements give (15 / 8) * 8 + 8 = 16. The old list becomes row 0 of the new shape and the
    // added rows start at zero.
    expect_shape(a, {5, 3, 0, 0, 15, 2, 16, 5, 15, 0});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(*array_element_int(&a, i, 0), i + 1);
        EXPECT_EQ(*array_element_int(&a, i, 1), 0);
        EXPECT_EQ(*array_element_int(&a, i, 2), 0);
    }
    *array_element_int(&a, 4, 2) = 42;
    // Elements keep their indices and not their offsets: (4, 2) moves from 4 + 2 * 5 = 14 to 4 + 2
    // * 6 = 16, so copying the block as it stands would misplace it.
    array_resize_int(&a, 6, 4, 2);  // grows every dimension
    EXPECT_EQ(*array_element_int(&a, 4, 2, 0), 42);
    EXPECT_EQ(*array_element_int(&a, 2, 0, 0), 3);
    EXPECT_EQ(*array_element_int(&a, 5, 3, 1), 0);
    // Dropping to one dimension keeps what had index 0 in the others, here the original five
    // values.
    array_resize_int(&a, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*array_element_int(&a, i), i + 1);

    void* storage = a.data;
    const int32_t capacity = a.capacity;
    // A resize to nothing clears the shape but keeps the block and its capacity, unlike a
    // dimensioning to 0, which goes back to 8.
    array_resize_int(&a, 0);
    expect_shape(a, {0, 0, 0, 0, 0, 0, capacity, 0, 0, 0});
    EXPECT_EQ(a.data, storage);
    array_release_int(&a);

    RtArray f{};
    array_dim_float(&f, 2, 2, 2, 2);
    *array_element_float(&f, 1, 1, 1, 1) = 1.5;
    *array_element_float(&f, 0, 1, 0, 1) = 2.5;
    // Number arrays carry all four indices across a resize; the string array in the next test
    // carries two.
    array_resize_float(&f, 3, 3, 3, 3);
    EXPECT_EQ(*array_element_float(&f, 1, 1, 1, 1), 1.5);
    EXPECT_EQ(*array_element_float(&f, 0, 1, 0, 1), 2.5);
    EXPECT_EQ(*array_element_float(&f, 2, 2, 2, 2), 0.0);
    array_release_float(&f);
}

TEST_F(ArrayTest, ResizeOfStringsAndRecordsKeepsTwoIndices) {
    RtArray s{};
    array_dim_string(&s, 3, 2, 2);
    string_assign_text(array_element_string(&s, 2, 1, 0), "front");
    string_assign_text(array_element_string(&s, 2, 1, 1), "back");
    array_resize_string(&s, 4, 2, 2);
    EXPECT_STREQ(array_element_string(&s, 2, 1, 0)->text, "front");
    // The old third index 1 is inside the new shape as well, yet its text is gone: a string resize
    // carries over the elements whose third index is 0.
    EXPECT_EQ(array_element_string(&s, 2, 1, 1)->length, 0);  // third index not carried
    array_release_string(&s);

    RtArray r{};
    array_dim_rising_block(&r, 2);
    array_element_rising_block(&r, 1)->x = 3.0;
    // A field at some distance from x, so that a copy which stopped short of the whole record
    // would show.
    array_element_rising_block(&r, 1)->reserved[1] = 4.0;
    array_resize_rising_block(&r, 3, 2);
    EXPECT_EQ(array_element_rising_block(&r, 1, 0)->x, 3.0);
    EXPECT_EQ(array_element_rising_block(&r, 1, 0)->reserved[1], 4.0);
    array_release_rising_block(&r);

    RtArray c{};
    array_dim_confetti(&c, 2, 2);
    array_element_confetti(&c, 1, 1)->angle = 9.0;
    // Both shapes share the capacity of 64, so the old (1, 1) could linger in memory past the
    // smaller array. Growing back must give a zeroed record and not the 9.0.
    array_resize_confetti(&c, 1, 1);
    EXPECT_EQ(c.count, 1);
    array_resize_confetti(&c, 2, 2);
    EXPECT_EQ(array_element_confetti(&c, 1, 1)->angle, 0.0);
    array_release_confetti(&c);
}

TEST_F(ArrayTest, CopyAndFill) {
    RtArray src{}, dst{};
    array_dim_int(&src, 3, 2);
    // Written in storage order, so (2, 1) at offset 2 + 1 * 3 = 5 holds 15.
    for (int k = 0; k < 6; ++k) static_cast<int32_t*>(src.data)[k] = k * 3;
    array_copy_int(&dst, src);
    expect_shape(dst, {3, 2, 0, 0, 6, 2, 8, 3, 6, 0});
    EXPECT_EQ(*array_element_int(&dst, 2, 1), 15);
    // Source and destination share one block here, so a copy that cleared its destination first
    // would lose the values.
    array_copy_int(&dst, dst);  // assigning to itself changes nothing
    EXPECT_EQ(*array_element_int(&dst, 2, 1), 15);
    array_release_int(&src);
    array_release_int(&dst);

    RtArray fs{}, fd{};
    const double values[] = {1.25, -2.5, 3.0};
    array_fill_float(&fs, 3, values);
    expect_shape(fs, {3, 0, 0, 0, 3, 1, 8, 3, 0, 0});
    array_copy_float(&fd, fs);
    EXPECT_EQ(*array_element_float(&fd, -1), 3.0);
    array_fill_float(&fd, 0, values);
    EXPECT_EQ(fd.count, 0);
    array_release_float(&fs);
    array_release_float(&fd);

    RtArray i{};
    const int32_t ints[] = {7, 8};
    array_fill_int(&i, 2, ints);
    EXPECT_EQ(*array_element_int(&i, 0), 7);
    EXPECT_EQ(*array_element_int(&i, 1), 8);
    // A negative number of values empties the array, as 0 does, and reads nothing from the list.
    array_fill_int(&i, -4, ints);
    EXPECT_EQ(i.count, 0);
    array_release_int(&i);
}

TEST_F(ArrayTest, AppendGrowsOnStrictCapacityTest) {
    RtArray s{};
    array_push_string(&s, RtString("first"));
    EXPECT_EQ(s.capacity, 64);
    EXPECT_EQ(s.d0, 1);
    // Brings the list to 63 elements. The next append would make 64, which is not below the
    // capacity, so one slot is still unused when the array grows.
    for (int n = 1; n < 63; ++n) array_push_string(&s, string_of_int(n));
    EXPECT_EQ(s.d0, 63);
    EXPECT_EQ(s.capacity, 64);
    void* storage = s.data;
    array_push_string(&s, RtString("64th"));  // 64 < 64 fails: resized to capacity 128
    EXPECT_EQ(s.capacity, 128);
    EXPECT_NE(s.data, storage);
    EXPECT_EQ(s.count, 64);
    EXPECT_STREQ(array_element_string(&s, 0)->text, "first");
    EXPECT_STREQ(array_element_string(&s, 62)->text, "62");
    EXPECT_STREQ(array_element_string(&s, -1)->text, "64th");

    // An element of the same array survives the reallocation it triggers.
    RtArray t{};
    array_dim_string(&t, 63);
    string_assign_text(array_element_string(&t, 0), "self");
    // The argument refers to an element inside the block that this append replaces, since 64 is
    // not below 64. The text has to be taken before the old storage goes away.
    array_push_string(&t, *array_element_string(&t, 0));
    EXPECT_STREQ(array_element_string(&t, 63)->text, "self");
    array_release_string(&s);
    array_release_string(&t);

    RtArray c{};
    ConfettiPiece piece{};
    piece.x = 1.0;
    piece.reserved[1] = 11.0;
    array_push_confetti(&c, piece);
    piece.x = 2.0;
    array_push_confetti(&c, piece);
    EXPECT_EQ(c.d0, 2);
    EXPECT_EQ(array_element_confetti(&c, 0)->x, 1.0);
    EXPECT_EQ(array_element_confetti(&c, 1)->reserved[1], 11.0);
    array_release_confetti(&c);

    RtArray r{};
    RisingBlock block{};
    block.speed = 4.0;
    // Growth happens at the 1st and the 64th append, so 100 elements end in a capacity of 128.
    for (int n = 0; n < 100; ++n) array_push_rising_block(&r, block);
    EXPECT_EQ(r.d0, 100);
    EXPECT_EQ(r.capacity, 128);
    EXPECT_EQ(array_element_rising_block(&r, 99)->speed, 4.0);

    // After emptying by resize, appends reuse the storage.
    storage = r.data;
    // The resize to 0 leaves 128 free elements, and the next append fits without a new block.
    array_resize_rising_block(&r, 0);
    array_push_rising_block(&r, block);
    EXPECT_EQ(r.data, storage);
    EXPECT_EQ(r.d0, 1);
    array_release_rising_block(&r);
}

// The capacity an append leaves: kept while d0 + 1 < capacity, else the multiple-of-64 rule.
int32_t append_capacity(int32_t d0, int32_t capacity) {
    // The count stays below the capacity in both cases: the append that makes 127 keeps 128, and
    // the one that makes 128 moves on to 192.
    const int32_t n = d0 + 1;
    return n < capacity ? capacity : (n / 64) * 64 + 64;
}

TEST_F(ArrayTest, LongAppendRunsKeepTheRuleAndMoveRarely) {
    // The capacity changes at the 1st append and at the multiples of 64 up to 19968, 313 times in
    // all. That is far more than the moves allowed at the end.
    constexpr int32_t kAppends = 20000;
    RtArray s{}, c{}, r{};
    int32_t capacity = 0;
    int moves[3] = {0, 0, 0};
    const void* last[3] = {nullptr, nullptr, nullptr};
    for (int32_t n = 0; n < kAppends; ++n) {
        // The model is advanced before the pushes, from the count the arrays have at this point.
        capacity = append_capacity(n, capacity);
        // A value with more room than its length needs is copied, one that has just that is
        // taken over: either way the element ends as an assignment leaves it.
        RtString value = string_of_int(n * 3);
        if (n % 2) value = RtString(value.text);
        array_push_string(&s, value);
        ConfettiPiece piece{};
        piece.x = n;
        piece.reserved[1] = -n;
        array_push_confetti(&c, piece);
        RisingBlock block{};
        block.speed = n;
        array_push_rising_block(&r, block);
        const RtArray* arrays[3] = {&s, &c, &r};
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(arrays[k]->capacity, capacity) << k << " at " << n;
            ASSERT_EQ(arrays[k]->d0, n + 1);
            ASSERT_EQ(arrays[k]->count, n + 1);
            ASSERT_EQ(arrays[k]->dims, 1);
            // The first append counts as a move too, from null to the first block.
            if (arrays[k]->data != last[k]) ++moves[k];
            last[k] = arrays[k]->data;
        }
    }
    for (int32_t n = 0; n < kAppends; ++n) {
        const RtString* e = array_element_string(&s, n);
        const std::string text = std::to_string(n * 3);
        ASSERT_STREQ(e->text, text.c_str());
        // However the value came in, by copy or by takeover, the element must have the capacity
        // that follows from the length of its text.
        ASSERT_EQ(e->capacity, string_grown_capacity(uint32_t(text.size())));
        ASSERT_EQ(array_element_confetti(&c, n)->reserved[1], -n);
        ASSERT_EQ(array_element_rising_block(&r, n)->speed, n);
    }
    // With 313 changes of capacity and at most 30 moves, the greater part of the growths must
    // leave the elements where they are.
    for (int k = 0; k < 3; ++k) EXPECT_LE(moves[k], 30) << k;
    array_release_string(&s);
    array_release_confetti(&c);
    array_release_rising_block(&r);
}

TEST_F(ArrayTest, KeptStringsTakeTheCapacityOfTheirCopyAtEveryGrowth) {
    // A reference that does what the rules say: every growth of an append copies each kept
    // string by assignment into fresh storage. Between pushes the program changes elements in
    // place (exact-sized texts, a shortened one that keeps its buffer, emptied ones, swaps and a
    // sort of a range), also long after they were pushed, and a resize the program asks for
    // settles them too.
    RtArray a{};
    std::vector<RtString> reference;
    int32_t reference_capacity = 0;
    // Assigning into a fresh string makes the capacity depend on the present text alone. A text
    // cut to two characters thus loses the large buffer it had kept until then.
    auto copy_all = [&reference]() {
        for (RtString& s : reference) {
            RtString fresh;
            string_assign(&fresh, s);
            s = std::move(fresh);
        }
    };
    int growths = 0;
    uint32_t random = 12345;
    // A fixed seed repeats the same run each time. The low bits of such a generator have short
    // periods, so they are shifted out before the remainder is taken.
    auto next = [&random](uint32_t n) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % n;
    };
    for (int32_t n = 0; n < 2000; ++n) {
        // The opposite of the append rule's n + 1 < capacity. The kept strings are copied before
        // the new one joins them, because the pushed value is not part of that copy.
        if (n + 1 >= reference_capacity) {
            reference_capacity = ((n + 1) / 64) * 64 + 64;
            copy_all();
            ++growths;
        }
        RtString value(("pushed value number " + std::to_string(n)).c_str());
        array_push_string(&a, value);
        RtString pushed;
        string_assign(&pushed, value);
        reference.push_back(std::move(pushed));
        // Ranges over 0 to n, so the change may hit the element just pushed as well as one pushed
        // long ago.
        const int32_t k = int32_t(next(uint32_t(n + 1)));
        switch (n % 5) {
            case 0:
                string_assign_text(array_element_string(&a, k), "abc");
                string_assign_text(&reference[size_t(k)], "abc");
                break;
            case 1:
                // Leaves a short text in a long buffer, the case in which a copy at the next
                // growth changes the capacity.
                string_truncate(array_element_string(&a, k), 2);
                string_truncate(&reference[size_t(k)], 2);
                break;
            case 2:
                string_assign_text(array_element_string(&a, -1), "");
                string_assign_text(&reference.back(), "");
                break;
            case 3:
                // Moves buffers between elements, so a capacity can no longer be told from where
                // the string was pushed. When k is 0 the element is swapped with itself.
                string_swap(array_element_string(&a, k), array_element_string(&a, 0));
                string_swap(&reference[size_t(k)], &reference[0]);
                break;
            default:
                break;
        }
        if (n == 1500) {
            // A sort through pointers to the first and the last of a range.
            string_range_sort(array_element_string(&a, 100), array_element_string(&a, 900),
                              nullptr);
            string_range_sort(&reference[100], &reference[900], nullptr);
        }
        // Both sides were changed alike, so from here on a difference comes from how the array
        // grows.
        ASSERT_EQ(a.capacity, reference_capacity) << n;
        for (int32_t e = 0; e <= n; ++e) {
            // Read from the storage directly, so the comparison sees what the append and the
            // change in place left there, with no accessor in between.
            const RtString& got = static_cast<const RtString*>(a.data)[e];
            ASSERT_STREQ(got.text, reference[size_t(e)].text) << n << " at " << e;
            ASSERT_EQ(got.capacity, reference[size_t(e)].capacity) << n << " at " << e;
        }
    }
    // One growth at the first push and one at each multiple of 64 up to 1984: 1 + 31 = 32.
    EXPECT_EQ(growths, 32);
    // A resize the program asks for copies what it keeps.
    array_resize_string(&a, 1000);
    reference.resize(1000);
    copy_all();
    for (int32_t e = 0; e < 1000; ++e) {
        ASSERT_EQ(static_cast<const RtString*>(a.data)[e].capacity, reference[size_t(e)].capacity);
    }
    array_release_string(&a);
}

TEST_F(ArrayTest, OneDimensionalResizesAcrossSizeClasses) {
    // Sizes up and down; elements beyond the old size were written before each resize, as a
    // program's leftovers, and must read as fresh storage afterwards.
    const int32_t sizes[] = {5, 300, 299, 1000, 40, 1000, 1001, 4096, 100, 5000, 0, 7, 20000, 3};
    // These start with no storage, so the first resize also covers growing from nothing.
    RtArray ints{}, floats{}, strings{}, blocks{};
    // The expected value of each element: its index plus 1 once written, and 0 where the storage
    // must look fresh.
    std::vector<int32_t> model;
    int32_t old_int_capacity = 0, old_other_capacity = 0;
    for (int32_t size : sizes) {
        // Leftovers past the size, up to the capacity.
        for (int32_t e = ints.d0; e < ints.capacity; ++e) static_cast<int32_t*>(ints.data)[e] = -1;
        for (int32_t e = floats.d0; e < floats.capacity; ++e) {
            static_cast<double*>(floats.data)[e] = -1.0;
        }
        for (int32_t e = strings.d0; e < strings.capacity; ++e) {
            // Gives the unused strings buffers of their own, so a resize that merely exposed them
            // again would show the old text and a capacity other than 0.
            string_assign_text(&static_cast<RtString*>(strings.data)[e], "stale");
        }
        for (int32_t e = blocks.d0; e < blocks.capacity; ++e) {
            static_cast<RisingBlock*>(blocks.data)[e].x = -1.0;
        }
        array_resize_int(&ints, size);
        array_resize_float(&floats, size);
        array_resize_string(&strings, size);
        array_resize_rising_block(&blocks, size);
        // Elements below both the old and the new size must survive; the model is padded with 0
        // past them.
        const int32_t kept = std::min<int32_t>(int32_t(model.size()), size);
        model.resize(size_t(std::max(size, 0)), 0);
        // Size 0 leaves the capacity alone. 300 and 299 both give 304, so that step changes the
        // size within one capacity, while going from 0 to 7 must shrink 5008 to 8.
        const int32_t int_capacity = size <= 0 ? old_int_capacity : (size / 8) * 8 + 8;
        const int32_t other_capacity = size <= 0 ? old_other_capacity : (size / 64) * 64 + 64;
        SCOPED_TRACE(size);
        ASSERT_EQ(ints.capacity, int_capacity);
        ASSERT_EQ(floats.capacity, int_capacity);
        ASSERT_EQ(strings.capacity, other_capacity);
        ASSERT_EQ(blocks.capacity, other_capacity);
        old_int_capacity = int_capacity;
        old_other_capacity = other_capacity;
        for (int32_t e = 0; e < size; ++e) {
            ASSERT_EQ(*array_element_int(&ints, e), model[size_t(e)]) << e;
            ASSERT_EQ(*array_element_float(&floats, e), double(model[size_t(e)])) << e;
            const RtString* text = array_element_string(&strings, e);
            if (e < kept && model[size_t(e)] != 0) {
                ASSERT_EQ(string_to_int64(*text), model[size_t(e)]) << e;
            } else {
                // An empty text would not be enough: a capacity of 0 shows that the element owns
                // no buffer left over from before.
                ASSERT_EQ(text->capacity, 0u) << e;  // fresh: on the shared empty text
            }
            ASSERT_EQ(array_element_rising_block(&blocks, e)->x, double(model[size_t(e)])) << e;
        }
        // New values for the next round.
        for (int32_t e = 0; e < size; ++e) {
            model[size_t(e)] = e + 1;
            *array_element_int(&ints, e) = e + 1;
            *array_element_float(&floats, e) = e + 1;
            string_assign(array_element_string(&strings, e), string_of_int(e + 1));
            array_element_rising_block(&blocks, e)->x = e + 1;
        }
    }
    array_release_int(&ints);
    array_release_float(&floats);
    array_release_string(&strings);
    array_release_rising_block(&blocks);
}

// Edge values of one index for a dimension of size d: both sides of 0, of d and of -d.
std::vector<int32_t> edge_indices(int32_t d, bool first) {
    // For d = 5 these are -1, 0, 1, 4, 5 and 6, and for a first index also -5 and -6. Small sizes
    // produce duplicates, which merely repeat a check.
    std::vector<int32_t> v = {-1, 0, 1, d - 1, d, d + 1};
    // The first index alone counts from the end, so -d, the last value allowed, and -d - 1 matter
    // for it only.
    if (first) {
        v.push_back(-d);
        v.push_back(-d - 1);
    }
    return v;
}

// The fast rule against the general one on every combination of edge indices: where the fast
// rule takes an access it finds the general rule's element, and it takes every access that the
// general rule allows with a first index of 0 or more.
::testing::AssertionResult fast_rule_agrees(const RtArray& a) {
    for (int32_t i : edge_indices(a.d0, true)) {
        for (int32_t j : edge_indices(a.d1, false)) {
            for (int32_t k : edge_indices(a.d2, false)) {
                for (int32_t l : edge_indices(a.d3, false)) {
                    // The general rule changes the index it is given, while the fast rule below
                    // must see the original.
                    int32_t adjusted = i;
                    const int64_t general = array_offset(a, adjusted, j, k, l);
                    const bool fast = array_fast_inside(a, i, j, k, l);
                    // Refusing is fine where the general rule fails or the first index is
                    // negative: -1 in a list of 5 is element 4 to the general rule and is left to
                    // it by the fast one. Accepting where the general rule fails, or at another
                    // offset, is a mismatch.
                    const bool agrees =
                        fast ? general >= 0 && int64_t(array_fast_offset(a, i, j, k, l)) == general
                             : general < 0 || i < 0;
                    if (!agrees) {
                        return ::testing::AssertionFailure()
                               << "(" << i << ", " << j << ", " << k << ", " << l << ") of ["
                               << a.d0 << "][" << a.d1 << "][" << a.d2 << "][" << a.d3
                               << "]: fast " << fast << ", general " << general;
                    }
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every checked access against the reference rule (array_offset), through the accessors a
// program calls, on edge indices of every shape: the element the rule finds, or, where it fails,
// error 9 and a zeroed element outside the array. Failing accesses return only during an end, so
// the table runs as a shutdown step.
void step_checks_accesses_against_the_rule() {
    // The failing accesses of this table would each write a bounds report. If they cannot be
    // discarded, the step gives up.
    if (!freopen("/dev/null", "w", stderr)) abort();  // the bounds reports
    struct Shape4 {
        int32_t s0, s1, s2, s3;
    };
    // Besides plain shapes these include unused sizes between used ones (3 x 0 x 2), negative
    // later sizes, and three shapes whose first size leaves no elements.
    const Shape4 shapes[] = {{1, 0, 0, 0},  {9, 0, 0, 0},  {6, 2, 0, 0},  {3, 0, 2, 0},
                             {2, 0, 0, 3},  {4, 3, 2, 2},  {5, -2, 0, 0}, {7, 0, 0, -1},
                             {0, 4, 0, 0},  {-3, 0, 0, 0}, {0, 0, 0, 0}};
    RtArray ints{};
    RtArray bytes{};
    int wrong = 0;
    // An element pointer against what the rule says of the same indices.
    auto agrees = [](const RtArray& a, size_t size, const void* e, int64_t at, int32_t error) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(a.data);
        const uintptr_t p = reinterpret_cast<uintptr_t>(e);
        // A successful access must set no error and point exactly at the element, for example 4 *
        // 23 bytes past the start for offset 23 of an int array.
        if (at >= 0) return error == 0 && p == base + uintptr_t(at) * size;
        // Outside is measured against the capacity and not the count, so a failing access may not
        // hand back a spare element either. With no storage there is nothing to overlap.
        const bool outside = !base || p + size <= base || p >= base + uintptr_t(a.capacity) * size;
        const uint8_t* scratch = static_cast<const uint8_t*>(e);
        // The first and last byte stand for the whole element when checking that it is zeroed.
        return error == ERR_OUT_OF_BOUNDS && outside && scratch[0] == 0 && scratch[size - 1] == 0;
    };
    auto check = [&](const char* form, const RtArray& a, size_t size, int32_t i, int32_t j,
                     int32_t k, int32_t l, const void* e) {
        // The access was made while the arguments were evaluated, so its error code is still here.
        // It is read before anything else and cleared for the next access.
        const int32_t error = runtime_error_state.error_code;
        runtime_error_state.error_code = 0;
        int32_t adjusted = i;
        if (agrees(a, size, e, array_offset(a, adjusted, j, k, l), error)) return;
        // Prints the first three mismatches and counts the rest, which keeps the output short if a
        // rule breaks widely.
        if (++wrong <= 3) {
            printf("%s (%d, %d, %d, %d) of [%d][%d][%d][%d]: error %d\n", form, i, j, k, l,
                   a.d0, a.d1, a.d2, a.d3, error);
        }
    };
    // The round at -1 comes before any dimensioning and checks two arrays that have no storage.
    for (int32_t s = -1; s < int32_t(sizeof(shapes) / sizeof(shapes[0])); ++s) {
        if (s >= 0) {
            const Shape4& sh = shapes[s];
            array_dim_int(&ints, sh.s0, sh.s1, sh.s2, sh.s3);
            array_dim_byte(&bytes, sh.s0, sh.s1, sh.s2, sh.s3);
        }  // else no storage yet
        for (int32_t i : edge_indices(ints.d0, true)) {
            for (int32_t j : edge_indices(ints.d1, false)) {
                for (int32_t k : edge_indices(ints.d2, false)) {
                    for (int32_t l : edge_indices(ints.d3, false)) {
                        check("int", ints, 4, i, j, k, l, array_element_int(&ints, i, j, k, l));
                        check("byte", bytes, 1, i, j, k, l,
                              array_element_byte(&bytes, i, j, k, l));
                        // The shorter accessors take the missing indices as 0, so they are
                        // compared where the remaining indices of the table are 0.
                        if (l != 0) continue;
                        check("int3", ints, 4, i, j, k, 0, array_element_int3(&ints, i, j, k));
                        if (k != 0) continue;
                        check("int2", ints, 4, i, j, 0, 0, array_element_int(&ints, i, j));
                        if (j == 0) check("int1", ints, 4, i, 0, 0, 0, array_element_int(&ints, i));
                    }
                }
            }
        }
    }
    array_release_int(&ints);
    array_release_byte(&bytes);
    printf("wrong %d\n", wrong);
}

TEST_F(ArrayTest, CheckedAccessFindsTheElementTheRuleFinds) {
    const std::string out = end_capture_path("access_rule");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            program_end_register(step_checks_accesses_against_the_rule);
            program_end();
        },
        testing::ExitedWithCode(1), "");
    // Zero mismatches over the whole table; the wrong accesses, if there were some, would be
    // printed before this count.
    EXPECT_EQ(end_capture_read(out), "wrong 0\nexit\n");
}

TEST_F(ArrayTest, FastAccessRuleFollowsEveryReshape) {
    RtArray a{};
    EXPECT_TRUE(fast_rule_agrees(a));
    RtArray other{};
    // Serves as the source of the copy step and is checked after every step too, so a change that
    // leaked into it would be noticed.
    array_dim_int(&other, 3, 2, 2);
    const int32_t values[] = {4, 5, 6};
    // The steps share one array and depend on their order, since each starts from the shape the
    // one before it left. The resize to 9, for instance, starts from an empty 0 x 4.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"dim 5", [&] { array_dim_int(&a, 5); }},
        {"resize 70", [&] { array_resize_int(&a, 70); }},
        {"resize 3", [&] { array_resize_int(&a, 3); }},
        {"dim 4 x 2", [&] { array_dim_int(&a, 4, 2); }},
        {"resize 6 x 3", [&] { array_resize_int(&a, 6, 3); }},
        {"resize 2 x 3 x 4", [&] { array_resize_int(&a, 2, 3, 4); }},
        {"resize 3 x 2 x 2 x 5", [&] { array_resize_int(&a, 3, 2, 2, 5); }},
        {"dim 4 x 3 x 2 x 2", [&] { array_dim_int(&a, 4, 3, 2, 2); }},
        {"dim 3 x 0 x 2", [&] { array_dim_int(&a, 3, 0, 2); }},
        {"dim 2 x 0 x 0 x 3", [&] { array_dim_int(&a, 2, 0, 0, 3); }},
        {"dim 5 x -2", [&] { array_dim_int(&a, 5, -2); }},
        {"dim 7 x 0 x 0 x -1", [&] { array_dim_int(&a, 7, 0, 0, -1); }},
        {"dim 0 x 4", [&] { array_dim_int(&a, 0, 4); }},
        {"resize 9", [&] { array_resize_int(&a, 9); }},
        {"copy 3 x 2 x 2", [&] { array_copy_int(&a, other); }},
        {"fill 3", [&] { array_fill_int(&a, 3, values); }},
        {"resize 0", [&] { array_resize_int(&a, 0); }},
        {"dim 0", [&] { array_dim_int(&a, 0); }},
        {"exact 6 x 2", [&] { array_dim_int_exact(&a, 6, 2); }},
        {"dim 2", [&] { array_dim_int(&a, 2); }},
        {"release", [&] { array_release_int(&a); }},
    };
    for (const auto& step : steps) {
        step.second();
        // Whatever the fast rule reads from the header has to be brought up to date by each
        // operation that changes the shape. One that forgot would fail here under its own name.
        EXPECT_TRUE(fast_rule_agrees(a)) << step.first;
        EXPECT_TRUE(fast_rule_agrees(other)) << step.first;
    }
    array_release_int(&other);

    RtArray s{};
    // 130 appends cross the growths at 64 and 128 as well as the ordinary appends between them.
    for (int32_t n = 0; n < 130; ++n) {
        array_push_string(&s, RtString("x"));
        ASSERT_TRUE(fast_rule_agrees(s)) << n;
        ASSERT_EQ(array_element_string(&s, n)->length, 1);
    }
    // Splitting a text is another way to reshape a string array, so it is checked along with
    // dimensioning and resizing.
    const std::vector<std::pair<const char*, std::function<void()>>> string_steps = {
        {"dim 3 x 3", [&] { array_dim_string(&s, 3, 3); }},
        {"resize 4 x 2 x 2", [&] { array_resize_string(&s, 4, 2, 2); }},
        {"resize 2 x 2 x 2 x 2", [&] { array_resize_string(&s, 2, 2, 2, 2); }},
        {"split", [&] { split_text(RtString("a,b,c"), &s, RtString(","), false); }},
        {"split empty", [&] { split_text(RtString(""), &s, RtString(","), true); }},
        {"resize -1", [&] { array_resize_string(&s, -1); }},
        {"dim 0", [&] { array_dim_string(&s, 0); }},
        {"release", [&] { array_release_string(&s); }},
    };
    for (const auto& step : string_steps) {
        step.second();
        EXPECT_TRUE(fast_rule_agrees(s)) << step.first;
    }

    RtArray blocks{};
    for (int32_t n = 0; n < 70; ++n) {
        array_push_rising_block(&blocks, RisingBlock{});
        ASSERT_TRUE(fast_rule_agrees(blocks)) << n;
    }
    array_resize_rising_block(&blocks, 3, 4, 2);
    EXPECT_TRUE(fast_rule_agrees(blocks));
    array_release_rising_block(&blocks);
    RtArray bytes{};
    array_dim_byte(&bytes, 2, 3, 4, 5);
    EXPECT_TRUE(fast_rule_agrees(bytes));
    // Later sizes with an empty first one: no index may be accepted, although 3, 4 and 5 are
    // stored.
    array_dim_byte(&bytes, 0, 3, 4, 5);
    EXPECT_TRUE(fast_rule_agrees(bytes));
    array_release_byte(&bytes);
}

TEST_F(ArrayTest, AppendToATwoDimensionalArrayEndsTheProgram) {
    const std::string out = end_capture_path("append");
    // Appending is defined for lists only. The anchors make sure that error 8 is the single line
    // written, with no bounds report before it.
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            debugger_force_attached(1);
            RtArray s{};
            array_dim_string(&s, 2, 3);
            array_push_string(&s, RtString("x"));
        },
        testing::ExitedWithCode(1), "^TXerror: 8\n$");
    EXPECT_EQ(end_capture_read(out), "exit\n");
}

TEST_F(ArrayTest, DimSize) {
    RtArray a{};
    array_dim_byte(&a, 2, 3, 4, 5);
    const int32_t expected[] = {2, 3, 4, 5, 0, 0};
    // Dimensions are numbered from 0, and a number outside 0 to 3 answers 0 without an error.
    const int32_t queries[] = {0, 1, 2, 3, 4, -1};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(array_dim_size(a, queries[n]), expected[n]);
    array_release_byte(&a);
}

// Sorts the texts and joins them with a space after each, so an empty text still shows as a lone
// space. The sort takes pointers to the first and the last element, both included, so the list
// must not be empty.
std::string sorted_texts(std::initializer_list<const char*> texts, StringCompare compare) {
    RtArray s{};
    for (const char* t : texts) array_push_string(&s, RtString(t));
    string_range_sort(array_element_string(&s, 0), array_element_string(&s, -1), compare);
    std::string joined;
    for (int32_t i = 0; i < s.d0; ++i) {
        joined += array_element_string(&s, i)->text;
        joined += ' ';
    }
    array_release_string(&s);
    return joined;
}

double compare_case_blind(const RtString& a, const RtString& b) {
    return strcasecmp(a.text, b.text);
}
// The result of a comparison is cut to a whole number, so 0.9 counts as equal and not as after.
double compare_all_equal(const RtString&, const RtString&) { return 0.9; }
double compare_always_before(const RtString&, const RtString&) { return -1.0; }
double compare_always_after(const RtString&, const RtString&) { return 2.0; }
// Not a number, so it gives the sort neither an order nor a clear equality.
double compare_nan(const RtString&, const RtString&) { return 0.0 / 0.0; }

TEST_F(ArrayTest, SortOfStrings) {
    // Without a routine the order is by byte value, where "B" (66) comes before "a" (97). The
    // case-blind routine turns that round.
    EXPECT_EQ(sorted_texts({"a", "B"}, nullptr), "B a ");
    EXPECT_EQ(sorted_texts({"B", "a"}, compare_case_blind), "a B ");
    EXPECT_EQ(sorted_texts({"pear", "apple", "fig", "apple", "kiwi", "date", "", "fig"}, nullptr),
              " apple apple date fig fig kiwi pear ");
    // 0.9 truncates to 0: every pair is equal, so the multiset survives whatever the order.
    std::string equal = sorted_texts({"c", "a", "b"}, compare_all_equal);
    EXPECT_EQ(equal.size(), 6u);
    for (const char* t : {"a ", "b ", "c "}) EXPECT_NE(equal.find(t), std::string::npos);
    // Inconsistent orders stay inside the range and keep every element.
    for (StringCompare broken : {compare_always_before, compare_always_after, compare_nan}) {
        // Seven one-letter texts with a space after each make 14 characters.
        std::string out = sorted_texts({"d", "c", "b", "a", "e", "f", "g"}, broken);
        EXPECT_EQ(out.size(), 14u);
    }
}

TEST_F(ArrayTest, SortManyStringsMatchesOrderedSequence) {
    RtArray s{};
    const int n = 5000;
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        array_push_string(&s, string_of_int(static_cast<int32_t>(seed % 1000)));
    }
    for (int i = 0; i < 2000; ++i) array_push_string(&s, RtString("same"));  // long equal run
    string_range_sort(array_element_string(&s, 0), array_element_string(&s, -1), nullptr);
    // The numbers are compared as texts, so "10" comes before "9"; the check uses the same text
    // order.
    for (int32_t i = 1; i < s.d0; ++i) {
        ASSERT_LE(strcmp(array_element_string(&s, i - 1)->text, array_element_string(&s, i)->text),
                  0)
            << i;
    }
    array_release_string(&s);

    // Reversed and already sorted inputs, the pivot rule's worst cases.
    RtArray big{};
    array_dim_string(&big, 3000);
    char text[16];
    for (int32_t i = 0; i < big.d0; ++i) {
        // Padding to eight digits makes text order agree with number order. The list runs from
        // 00003000 down to 00000001.
        snprintf(text, sizeof(text), "%08d", big.d0 - i);
        string_assign_text(array_element_string(&big, i), text);
    }
    // The first pass sorts the reversed list and the second the list that is now in order.
    for (int pass = 0; pass < 2; ++pass) {
        string_range_sort(array_element_string(&big, 0), array_element_string(&big, -1), nullptr);
        EXPECT_STREQ(array_element_string(&big, 0)->text, "00000001");
        // The numbers start at 1, so index 1500 holds 1501.
        EXPECT_STREQ(array_element_string(&big, 1500)->text, "00001501");
        EXPECT_STREQ(array_element_string(&big, -1)->text, "00003000");
    }
    array_release_string(&big);
}

// The quicksort as the rules give it, on text pointers: the order the sort must reproduce,
// equal elements included.
void reference_quicksort(std::vector<const char*>& v, int64_t lo, int64_t hi,
                         const std::function<int(const char*, const char*)>& order) {
    // The pivot is the last element of the range, remembered by its pointer because the element
    // itself may be swapped away. For c, a, b it is b: c and b change places, a stays, and the
    // ranges left are b, a and c alone.
    const char* pivot = v[size_t(hi)];
    int64_t up = lo, down = hi;
    while (up <= down) {
        while (up < hi && order(v[size_t(up)], pivot) < 0) ++up;
        while (down > lo && order(v[size_t(down)], pivot) > 0) --down;
        // Both scans stop at elements equal to the pivot, so equal ones are swapped as well. Their
        // final places therefore depend on these exact steps, which is what the comparison with
        // the real sort relies on.
        if (up <= down) std::swap(v[size_t(up++)], v[size_t(down--)]);
    }
    // The scans have crossed, so the two parts do not overlap and an element between them is
    // already in place.
    if (lo < down) reference_quicksort(v, lo, down, order);
    if (up < hi) reference_quicksort(v, up, hi, order);
}

double compare_first_byte_blind(const RtString& a, const RtString& b) {
    // Compares the whole texts without regard to case, which makes "Ab7" and "aB7" equal and
    // leaves their order to the sort's own steps.
    return strcasecmp(a.text, b.text);
}

TEST_F(ArrayTest, SortPutsEqualElementsWhereTheRulesQuicksortDoes) {
    // Many equal texts (only their buffers tell them apart), case pairs for the routine, shared
    // first bytes and the empty text; shared leads of 0 to 12 bytes so that texts end, and
    // first differ, before, at and after their eighth byte; bytes above 127; and texts with a
    // zero byte inside, which strcmp ends there.
    uint32_t seed = 777;
    RtArray s{};
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 8;
        // Fifty different numbers over 6000 texts give long runs of equal elements.
        std::string text = std::to_string(r % 50);
        if (r % 7 == 0) text = "";
        if (r % 5 == 0) text = (r % 2 ? "Ab" : "aB") + text;
        if (r % 3 == 0) text = std::string("1234567890ab").substr(0, r / 3 % 13) + text;
        if (r % 11 == 0) text.insert(text.size() / 2, 1, char(0xE9));
        array_push_string(&s, RtString(text.c_str()));
        // The zero byte goes in after the push, because building the string from a C text would
        // stop at it.
        if (r % 13 == 0 && !text.empty()) {
            array_element_string(&s, -1)->text[r / 13 % text.size()] = 0;
        }
    }
    for (StringCompare compare : {static_cast<StringCompare>(nullptr),
                                  static_cast<StringCompare>(compare_first_byte_blind)}) {
        RtArray t{};
        // Each comparison sorts its own copy, so both start from the same unsorted order.
        for (int32_t i = 0; i < s.d0; ++i) array_push_string(&t, *array_element_string(&s, i));
        std::vector<const char*> want;
        // Collected after the last append, since a growth can give the kept strings new buffers.
        for (int32_t i = 0; i < t.d0; ++i) want.push_back(array_element_string(&t, i)->text);
        reference_quicksort(want, 0, int64_t(want.size()) - 1,
                            [compare](const char* a, const char* b) {
                                return compare ? static_cast<int>(strcasecmp(a, b)) : strcmp(a, b);
                            });
        string_range_sort(array_element_string(&t, 0), array_element_string(&t, -1), compare);
        for (int32_t i = 0; i < t.d0; ++i) {
            // Compares the pointers and not the texts. A swap moves the buffer along with its
            // element, so the pointer tells which of several equal texts ended up here.
            ASSERT_EQ(array_element_string(&t, i)->text, want[size_t(i)]) << i;
        }
        array_release_string(&t);
    }
    array_release_string(&s);
}

TEST_F(ArrayTest, StringSwapExchangesFieldsWithoutCopying) {
    RtString x("left"), y("a longer right side");
    const char* xt = x.text;
    const char* yt = y.text;
    string_swap(&x, &y);
    // The buffers change owners and no characters are copied, so pointers taken before the swap
    // stay valid and are now found in the other string.
    EXPECT_EQ(x.text, yt);
    EXPECT_EQ(y.text, xt);
    EXPECT_EQ(x.length, 19);
    EXPECT_EQ(y.length, 4);
}

}  // namespace
