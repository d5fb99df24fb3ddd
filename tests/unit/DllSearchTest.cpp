// A DLL planted beside the executable: loaded by its plain name before the
// search is limited, never after.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/DllSearch.h"
#include "TestSupport.h"

TEST(DllSearch, PlantedDllBesideTheExecutableIsNotLoaded) {
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    std::wstring folder(self, wcsrchr(self, L'\\'));
    wchar_t system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
    std::wstring planted = folder + L"\\velmora-planted-test.dll";
    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\msimg32.dll").c_str(), planted.c_str(),
                          FALSE));

    struct Case {
        bool restricted;
        bool loads;
    } cases[] = {
        {false, true},
        {true, false},
    };
    for (const Case& c : cases) {
        if (c.restricted) {
            restrictDllSearch();
        }
        HMODULE module = LoadLibraryW(L"velmora-planted-test.dll");
        EXPECT_EQ(c.loads, module != nullptr) << c.restricted;
        if (module) {
            FreeLibrary(module);
        }
        // Named by its full path, a DLL still loads.
        module = LoadLibraryW(planted.c_str());
        EXPECT_NE(nullptr, module) << c.restricted;
        if (module) {
            FreeLibrary(module);
        }
    }
    DeleteFileW(planted.c_str());
}
