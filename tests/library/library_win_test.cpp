// Windows: what a host that is not written in C relies on. Each ordinal
// leads to the function of its name, and every function removes its own
// arguments from the stack (stdcall), as the byte count in its name says.
#ifdef _WIN32

#include "library_fixture.h"

#include <windows.h>

#include <cstdint>

namespace {

// The exports in the order of their ordinals 1 to 8.
const char* const kExportsByOrdinal[] = {
    "_Close2@0", "_Close@0", "_GetSharedMem2@8", "_GetSharedMem@8",
    "_Open2@4",  "_Open@4",  "_SetSharedMem2@4", "_SetSharedMem@4",
};

TEST_F(LibraryTest, OrdinalsOneToEightNameTheSameFunctions)
{
    HMODULE module = static_cast<HMODULE>(vesko_.module);
    for (int ordinal = 1; ordinal <= 8; ordinal++) {
        FARPROC by_name = GetProcAddress(module, kExportsByOrdinal[ordinal - 1]);
        FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(by_name, nullptr) << kExportsByOrdinal[ordinal - 1];
        EXPECT_EQ(by_name, by_ordinal) << "ordinal " << ordinal;
    }
#ifndef _WIN64
    // The 64-bit DLL adds the plain names, as ordinals 9 to 16 (tests/package).
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(9)), nullptr);
    EXPECT_EQ(GetProcAddress(module, "Open"), nullptr);
#endif
    EXPECT_EQ(GetProcAddress(module, "Open@4"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "DllMain@12"), nullptr);
}

#ifndef _WIN64
// x86-64 has one calling convention; stdcall is a 32-bit matter.

// Static, so that the pushes below reach them by absolute address.
char stdcall_name[] = "vesko-lib-stdcall-test";
char stdcall_buffer[16];
void* stdcall_argument;

// Calls function as a stdcall caller does, pushing a count of 16 and then
// stdcall_argument (so that these are its first two arguments), and returns
// how many bytes of them the function removed before returning. The function
// sits in ebx, which it preserves.
uint32_t bytes_removed(void* function, void* first_argument)
{
    stdcall_argument = first_argument;
    uint32_t before, after;
    asm volatile("movl %%esp, %0\n\t"
                 "pushl $16\n\t"
                 "pushl %2\n\t"
                 "call *%3\n\t"
                 "movl %%esp, %1\n\t"
                 "movl %0, %%esp"
                 : "=&S"(before), "=&D"(after)
                 : "m"(stdcall_argument), "b"(function)
                 : "eax", "ecx", "edx", "memory", "cc");
    return after - (before - 8);
}

TEST_F(LibraryTest, EveryFunctionRemovesItsOwnArguments)
{
    for (int slot = 0; slot < 2; slot++) {
        const VeskoSlot& functions = vesko_.slots[slot];
        SCOPED_TRACE(slot == 0 ? "slot 1" : "slot 2");
        EXPECT_EQ(bytes_removed(reinterpret_cast<void*>(functions.open), stdcall_name), 4u);
        EXPECT_EQ(bytes_removed(reinterpret_cast<void*>(functions.set), stdcall_name), 4u);
        EXPECT_EQ(bytes_removed(reinterpret_cast<void*>(functions.get), stdcall_buffer), 8u);
        EXPECT_EQ(std::string(stdcall_buffer, sizeof stdcall_buffer),
                  std::string(stdcall_name, sizeof stdcall_buffer));
        EXPECT_EQ(bytes_removed(reinterpret_cast<void*>(functions.close), nullptr), 0u);
    }
}

#endif

}  // namespace

#endif
