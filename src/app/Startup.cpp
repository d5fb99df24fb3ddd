#include "app/Startup.h"

#include <objbase.h>
#include <string.h>

#include "DefaultUrl.h"
#include "app/Elevation.h"
#include "app/GamePaths.h"
#include "app/LauncherBackup.h"
#include "app/LauncherState.h"
#include "app/Scale.h"
#include "app/SingleInstance.h"
#include "app/Texts.h"
#include "app/TextsInUse.h"
#include "art/FallbackIcon.h"
#include "net/TextHelpers.h"
#include "protocol/WireLimits.h"
#include "ui/Window.h"
#include "app/WindowRun.h"
#include "update/Mirrors.h"
#include "update/RateCap.h"
#include "update/UpdateWorker.h"

void splitSelfPath(const wchar_t* selfPath, wchar_t* gameDir, wchar_t* selfName) {
    copyWide(gameDir, launcherPathCapacity, selfPath);
    wchar_t* slash = wcsrchr(gameDir, L'\\');
    if (!slash) {
        copyWide(selfName, launcherPathCapacity, selfPath);
        return;
    }
    copyWide(selfName, launcherPathCapacity, slash + 1);
    *slash = 0;
}

void useLongPathName(wchar_t* path) {
    wchar_t longPath[launcherPathCapacity];
    DWORD length = GetLongPathNameW(path, longPath, launcherPathCapacity);
    if (length > 0 && length < launcherPathCapacity) {
        copyWide(path, launcherPathCapacity, longPath);
    }
}

void unscrambleDefaultUrl(wchar_t* buffer) {
    unsigned char key = kScrambleKeyStart;
    int i = 0;
    for (; i < kScrambledUrlLength && i < (int)maxBaseUrlChars; i++) {
        buffer[i] = (wchar_t)(unsigned char)(kScrambledUrl[i] ^ key);
        key = (unsigned char)(key + kScrambleKeyStep);
    }
    buffer[i] = 0;
}

void readBaseUrl(const wchar_t* gameDir, wchar_t* baseUrl) {
    std::wstring iniPath = systemPath(std::wstring(gameDir) + L"\\launcher.ini");

    // Read into a larger buffer than baseUrl so that a value too long to keep
    // whole is recognised instead of silently cut.
    wchar_t value[2050];
    wchar_t fallback[maxBaseUrlChars + 1];
    unscrambleDefaultUrl(fallback);
    GetPrivateProfileStringW(L"Launcher", L"Url", fallback, value, 2050, iniPath.c_str());
    SecureZeroMemory(fallback, sizeof(fallback));

    if (!normalizeBaseUrl(value, baseUrl)) {
        unscrambleDefaultUrl(fallback);
        normalizeBaseUrl(fallback, baseUrl);
        SecureZeroMemory(fallback, sizeof(fallback));
    }
    SecureZeroMemory(value, sizeof(value));
}

int readMirrors(const wchar_t* gameDir, wchar_t (*mirrors)[maxBaseUrlChars + 1]) {
    std::wstring iniPath = systemPath(std::wstring(gameDir) + L"\\launcher.ini");
    int count = 0;
    for (int n = 1; n <= maxListedMirrors; n++) {
        wchar_t key[16];
        formatWide(key, 16, L"Mirror%d", n);
        wchar_t value[2050];
        GetPrivateProfileStringW(L"Launcher", key, L"", value, 2050, iniPath.c_str());
        std::wstring url;
        if (mirrorBaseUrl(value, &url)) {
            copyWide(mirrors[count++], maxBaseUrlChars + 1, url.c_str());
        }
    }
    return count;
}

long readMaxDownloadRate(const wchar_t* gameDir) {
    std::wstring iniPath = systemPath(std::wstring(gameDir) + L"\\launcher.ini");
    wchar_t value[64];
    GetPrivateProfileStringW(L"Launcher", L"MaxDownloadRate", L"", value, 64, iniPath.c_str());
    uint32_t kbps = 0;
    return parseRateKBps(value, &kbps) ? (long)kbps : -1;
}

POINT centredWindowOrigin(const RECT& workArea, int W, int H) {
    POINT origin;
    origin.x = workArea.left + ((workArea.right - workArea.left) - W) / 2;
    origin.y = workArea.top + ((workArea.bottom - workArea.top) - H) / 2;
    return origin;
}

static HFONT makeFont(const wchar_t* face, int weight, int k) {
    return CreateFontW(-S(k), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

void createFonts() {
    launcher.titleFont = makeFont(L"Georgia", 700, 21);
    launcher.startFont = makeFont(L"Georgia", 700, 27);
    launcher.bodyFont = makeFont(L"Segoe UI", 400, 15);
    launcher.labelFont = makeFont(L"Segoe UI", 600, 13);
    launcher.emblemFont = makeFont(L"KaiTi", 700, 20);
    launcher.glyphFontLarge = makeFont(L"Segoe UI", 900, 30);
    launcher.glyphFontSmall = makeFont(L"Segoe UI", 900, 12);
    launcher.versionFont = makeFont(L"Segoe UI", 900, 15);
}

static RECT readWorkArea() {
    RECT area = {0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

static double readUiScale() {
    HDC screen = GetDC(nullptr);
    int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return computeUiScale(dpiY, readWorkArea());
}

// Icon resource 1 at one system size, or the painted tile when that size
// cannot be loaded. Only the width metric sizes the painted icon: it is
// always square.
static HICON loadIconOrFallback(HINSTANCE instance, int metricX, int metricY) {
    HICON icon = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                   GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                   LR_DEFAULTCOLOR);
    if (!icon) {
        icon = makeFallbackIcon((unsigned)GetSystemMetrics(metricX));
    }
    return icon;
}

void loadClassIcons(HINSTANCE instance, HICON* largeIcon, HICON* smallIcon) {
    *largeIcon = loadIconOrFallback(instance, SM_CXICON, SM_CYICON);
    *smallIcon = loadIconOrFallback(instance, SM_CXSMICON, SM_CYSMICON);
}

static bool registerWindowClass(HINSTANCE instance) {
    HICON largeIcon;
    HICON smallIcon;
    loadClassIcons(instance, &largeIcon, &smallIcon);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = launcherWindowProc;
    wc.hInstance = instance;
    wc.hIcon = largeIcon;
    wc.hIconSm = smallIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = L"TarnLauncher";
    return RegisterClassExW(&wc) != 0;
}

// No window yet to say it in, and without the folder nothing can run.
static void sayFolderUnopenable(const wchar_t* gameDir) {
    wchar_t message[1024];
    wchar_t title[MaxTextChars];
    formatText(message, 1024, TextFolderUnopenable, gameDir);
    formatText(title, MaxTextChars, TextMessageTitle);
    MessageBoxW(nullptr, message, title, MB_OK | MB_ICONERROR);
}

int runLauncher(HINSTANCE instance, int showCommand) {
    initStateLock();
    resetLauncherState();
    CoInitialize(nullptr);

    GetModuleFileNameW(nullptr, launcher.selfPath, launcherPathCapacity);
    launcher.selfPath[launcherPathCapacity - 1] = 0;
    useLongPathName(launcher.selfPath);
    splitSelfPath(launcher.selfPath, launcher.gameDir, launcher.selfName);

    // One launcher per game folder: a second start shows the first one and
    // leaves everything as it is, the backup too.
    if (!claimGameFolder(launcher.gameDir, startedToTakeOver())) {
        if (!gameFolderOpens(launcher.gameDir)) {
            sayFolderUnopenable(launcher.gameDir);
            return 3;
        }
        showOtherLauncher(launcher.gameDir);
        return 0;
    }

    settleLauncherBackup(launcher.gameDir, launcher.selfName);

    readBaseUrl(launcher.gameDir, launcher.baseUrl);
    launcher.mirrorCount = readMirrors(launcher.gameDir, launcher.mirrors);
    launcher.maxDownloadRate = readMaxDownloadRate(launcher.gameDir);
    launcher.uiScale = readUiScale();
    createFonts();

    if (!registerWindowClass(instance)) {
        return 1;
    }

    int W = S(1000);
    int H = S(620);
    POINT origin = centredWindowOrigin(readWorkArea(), W, H);
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, L"TarnLauncher", L"Orlen Quillon Velmora",
                                  WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, origin.x, origin.y, W, H,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) {
        return 2;
    }
    launcher.mainWindow = window;

    HRGN region = CreateRoundRectRgn(0, 0, W + 1, H + 1, S(16), S(16));
    if (!SetWindowRgn(window, region, FALSE)) {
        DeleteObject(region);
    }
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetTimer(window, 1, 5000, nullptr);

    startUpdateRun(OrdinaryRun);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    cancelCurrentRun();
    return 0;
}
