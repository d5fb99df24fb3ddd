// The application manifest as built into Velmora.exe: read back from the
// executable's resources, as the system's loader reads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "GameServer.h"

namespace {

std::string builtManifest() {
    // The launcher is built one folder above the tests.
    std::wstring exe = testToolPath(L"..\\Velmora.exe");
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        return "(cannot load " + narrow(exe) + ")";
    }
    std::string text = "(no manifest resource 1)";
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), (LPCWSTR)RT_MANIFEST);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    if (loaded) {
        text.assign((const char*)LockResource(loaded), SizeofResource(module, resource));
    }
    FreeLibrary(module);
    return text;
}

// The text between <tag and the matching end of that element.
std::string element(const std::string& text, const std::string& tag) {
    size_t start = text.find("<" + tag);
    size_t end = text.find("</" + tag + ">", start);
    if (start == std::string::npos || end == std::string::npos) {
        return "";
    }
    return text.substr(start, end - start);
}

}  // namespace

TEST(ApplicationManifest, DeclaresLongPathsDpiAndTheSupportedWindows) {
    std::string manifest = builtManifest();
    std::string settings = element(manifest, "windowsSettings");
    EXPECT_NE(std::string::npos,
              settings.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">true</longPathAware>"))
        << manifest;
    EXPECT_NE(std::string::npos,
              settings.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                            "WindowsSettings\">true</dpiAware>"));

    std::string compatibility = element(manifest, "compatibility");
    EXPECT_NE(std::string::npos,
              compatibility.find("xmlns=\"urn:schemas-microsoft-com:compatibility.v1\""));
    const char* windows[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
    };
    for (const char* id : windows) {
        EXPECT_NE(std::string::npos,
                  compatibility.find(std::string("<supportedOS Id=\"") + id + "\"/>"))
            << id;
    }
    // Updates run with the player's own rights unless the player agrees to
    // more.
    EXPECT_NE(std::string::npos, element(manifest, "trustInfo")
                                     .find("<requestedExecutionLevel level=\"asInvoker\""));
}
