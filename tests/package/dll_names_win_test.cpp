// Windows: the names under which vesko.dll can be found, and the version
// resource that every deliverable carries, through the Windows API itself.
#ifdef _WIN32

#include "process.h"
#include "vesko.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Checks the built DLL from the outside, as a host that loads it by hand would meet it. The
// fixture loads vesko.dll for each name test; one test compares addresses looked up by name and by
// ordinal, the other calls the functions through both namings on one mailbox. The version test
// loads nothing: it reads the resource block out of each file and compares it with the
// VESKO_VERSION macros. kWin64 decides which exports to expect, and the test's own pointer size
// answers for the DLL's, since a process can't load a DLL of the other width.
constexpr bool kWin64 = sizeof(void*) == 8;

// The eight functions under the 32-bit DLL's decorated names, and the plain
// names that the 64-bit DLL adds, in the same order.
const char* const kDecorated[] = {
    "_Close2@0", "_Close@0", "_GetSharedMem2@8", "_GetSharedMem@8",
    "_Open2@4",  "_Open@4",  "_SetSharedMem2@4", "_SetSharedMem@4",
};
// The position matters: entry i is the partner of kDecorated[i], and its ordinal is i + 9. The
// second test also picks functions from either table by index.
const char* const kPlain[] = {
    "Close2", "Close", "GetSharedMem2", "GetSharedMem",
    "Open2",  "Open",  "SetSharedMem2", "SetSharedMem",
};

std::string library_path()
{
    return build_dir() + "/bin/vesko.dll";
}

template <typename Function>
Function find(HMODULE module, const char* name)
{
    // The step through void (*)(void) keeps compilers from warning about a cast between unlike
    // function types. A missing export stays null, which the caller has to check.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

class DllNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(library_path().c_str());
        // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
        ASSERT_NE(module_, nullptr) << library_path();
    }
    void TearDown() override
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(DllNamesTest, PlainNamesOnlyOn64BitWindowsAndThenTheSameFunctions)
{
    for (int i = 0; i < 8; i++) {
        FARPROC decorated = GetProcAddress(module_, kDecorated[i]);
        FARPROC plain = GetProcAddress(module_, kPlain[i]);
        EXPECT_NE(decorated, nullptr) << kDecorated[i];
        // The decorated names keep the 32-bit DLL's ordinals 1 to 8.
        EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(i + 1)), decorated) << kDecorated[i];
        if (kWin64) {
            EXPECT_EQ(plain, decorated) << kPlain[i];
            // The plain names follow the decorated ones: "Close2" (i = 0) is ordinal 9 and
            // "SetSharedMem" (i = 7) is ordinal 16.
            EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(i + 9)), decorated) << kPlain[i];
        } else {
            EXPECT_EQ(plain, nullptr) << kPlain[i];
        }
    }
    // The first ordinal past the expected exports must be free, so a function added at the next
    // ordinal fails here.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(kWin64 ? 17 : 9)), nullptr);
}

// A host may mix the two namings: what one name writes, the other reads.
TEST_F(DllNamesTest, EitherNamingReachesTheSameSlots)
{
    // The 32-bit DLL has no plain names, so there both sides go through the decorated ones.
    const char* const* writer = kWin64 ? kPlain : kDecorated;
    auto open = find<VeskoOpenFunction>(module_, "_Open@4");
    // Indexes 4, 7 and 1 are Open2, SetSharedMem and Close in both tables.
    auto open2 = find<VeskoOpenFunction>(module_, writer[4]);
    auto set = find<VeskoSetSharedMemFunction>(module_, writer[7]);
    auto get2 = find<VeskoGetSharedMemFunction>(module_, "_GetSharedMem2@8");
    auto close = find<VeskoCloseFunction>(module_, writer[1]);
    auto close2 = find<VeskoCloseFunction>(module_, "_Close2@0");
    ASSERT_TRUE(open && open2 && set && get2 && close && close2);

    open("vesko-dll-names-test");
    open2("vesko-dll-names-test");
    set("deux noms");
    char seen[12];
    // The text has 9 characters and the buffer 12, so the 'x' filling shows whether get2 also
    // writes zeros over the last three bytes.
    std::memset(seen, 'x', sizeof seen);
    get2(seen, sizeof seen);
    EXPECT_EQ(std::string(seen, sizeof seen), std::string("deux noms\0\0\0", sizeof seen));
    close2();
    close();
}

// The fixed version and the string table of one file.
struct FileVersion {
    bool found = false;
    DWORD ms = 0, ls = 0;
    std::string file_version, product_version, original_name;
};

std::string version_string(const std::string& data, const char* name)
{
    // The string table is the one the translation table points at.
    struct Translation {
        WORD language, code_page;
    };
    Translation* translation = nullptr;
    UINT size = 0;
    // The pointers that VerQueryValueA returns lead into data, so they last as long as data does;
    // the result is copied out before returning.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof(Translation))
        return "(no translation)";
    char path[80];
    // Both numbers are four hex digits: language 0x0409 with code page 0x04b0 gives "040904b0".
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                  translation->code_page, name);
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value), &size))
        return "(none)";
    return std::string(value);
}

FileVersion read_version(const std::string& path)
{
    FileVersion version;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return version;
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, &data[0]))
        return version;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
        fixed_size < sizeof(VS_FIXEDFILEINFO))
        return version;
    // Set once the fixed block has been read; each earlier return leaves it false.
    version.found = true;
    version.ms = fixed->dwFileVersionMS;
    version.ls = fixed->dwFileVersionLS;
    version.file_version = version_string(data, "FileVersion");
    version.product_version = version_string(data, "ProductVersion");
    version.original_name = version_string(data, "OriginalFilename");
    return version;
}

TEST(VersionResource, EveryDeliverableCarriesTheProjectVersion)
{
    const std::string bin = build_dir() + "/bin/";
    for (const char* name :
         {"sendreq.exe", "waitreply.exe", "tavlen.exe", "peekbox.exe", "vesko.dll"}) {
        SCOPED_TRACE(name);
        FileVersion version = read_version(bin + name);
        ASSERT_TRUE(version.found);
        // Two 16-bit halves: version 1.2.3 gives ms 0x00010002 and ls 0x00030000, so the fourth
        // number must be 0.
        EXPECT_EQ(version.ms, static_cast<DWORD>(VESKO_VERSION_MAJOR << 16 | VESKO_VERSION_MINOR));
        EXPECT_EQ(version.ls, static_cast<DWORD>(VESKO_VERSION_PATCH << 16));
        EXPECT_EQ(version.file_version, VESKO_VERSION);
        EXPECT_EQ(version.product_version, VESKO_VERSION);
        EXPECT_EQ(version.original_name, name);
    }
}

}  // namespace

#endif
