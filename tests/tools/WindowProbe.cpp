// Looks at the launcher's window from outside, for end-to-end scripts:
//   WindowProbe wait TIMEOUT_MS            window facts as key=value lines, with
//                                         how many launcher windows there are
//   WindowProbe wait-color L T R B RRGGBB TIMEOUT_MS
//                                         until a client pixel in the box has the colour
//   WindowProbe pixel X Y                 client pixel as RRGGBB
//   WindowProbe shot FILE.bmp             client area as a 24-bit BMP
//   WindowProbe close TIMEOUT_MS          WM_CLOSE, then wait for the process to end
//   WindowProbe gone TIMEOUT_MS           wait until no launcher window exists
//   WindowProbe move X Y                  a pointer move to a client point
//   WindowProbe click X Y                 left press and release at a client point
//   WindowProbe dialog TIMEOUT_MS         the launcher's message box: its caption,
//                                         owner and text, then presses OK
// Exit code 0 on success, 1 on a failed wait, 2 on bad use.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <vector>

// With VELMORA_PROBE_EXE set, only a window of that executable counts, so
// tests running side by side do not see each other's launchers.
static bool ownedByProbedExe(HWND window) {
    wchar_t wanted[MAX_PATH];
    // The call returns 0 when the variable is not set, and then a window of any executable counts.
    if (!GetEnvironmentVariableW(L"VELMORA_PROBE_EXE", wanted, MAX_PATH)) {
        return true;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The limited right is enough to ask for the image path, and is granted in more cases than
    // full query access.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return false;
    }
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    BOOL ok = QueryFullProcessImageNameW(process, 0, image, &size);
    CloseHandle(process);
    // Compares whole paths without regard to case, so the variable has to hold the full path of
    // the executable, not just its name.
    return ok && lstrcmpiW(image, wanted) == 0;
}

// EnumWindows callback: found carries the address of an HWND. Returning FALSE ends the
// enumeration, so the first match is kept; with no match the HWND stays as the caller set it.
static BOOL CALLBACK matchLauncher(HWND window, LPARAM found) {
    wchar_t className[64];
    if (GetClassNameW(window, className, 64) && wcscmp(className, L"TarnLauncher") == 0 &&
        ownedByProbedExe(window)) {
        *(HWND*)found = window;
        return FALSE;
    }
    return TRUE;
}

static HWND findLauncher() {
    HWND found = nullptr;
    EnumWindows(matchLauncher, (LPARAM)&found);
    return found;
}

// The same test as matchLauncher, but it returns TRUE on a match as well, so that the enumeration
// reaches every window.
static BOOL CALLBACK countLauncher(HWND window, LPARAM count) {
    wchar_t className[64];
    if (GetClassNameW(window, className, 64) && wcscmp(className, L"TarnLauncher") == 0 &&
        ownedByProbedExe(window)) {
        (*(int*)count)++;
    }
    return TRUE;
}

static int countLaunchers() {
    int count = 0;
    EnumWindows(countLauncher, (LPARAM)&count);
    return count;
}

// A launcher window that exists but is still hidden counts as not there yet. The look comes before
// the time check, so a timeout of 0 still looks once.
static HWND waitForLauncher(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = findLauncher();
        if (window && IsWindowVisible(window)) {
            return window;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (GetTickCount() - start > timeoutMs) {
            return nullptr;
        }
        Sleep(50);
    }
}

// Client area pixels, top-down, 0x00RRGGBB.
static bool grabClient(HWND window, std::vector<DWORD>* pixels, int* width, int* height) {
    RECT client;
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height. An
    // empty area is refused below, before a bitmap is made.
    GetClientRect(window, &client);
    *width = client.right;
    *height = client.bottom;
    if (*width <= 0 || *height <= 0) {
        return false;
    }
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = *width;
    // A negative height asks for rows from the top down, which is what lets callers index a pixel
    // as y * width + x.
    info.bmiHeader.biHeight = -*height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BOOL copied = BitBlt(memory, 0, 0, *width, *height, windowDc, 0, 0, SRCCOPY);
    // GDI may still hold the copy in its batch; it has to be carried out before the bits are read
    // directly.
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so the image is one run of width * height values. It
    // is copied out here because the bits go away with the bitmap.
    pixels->assign((const DWORD*)bits, (const DWORD*)bits + (size_t)*width * *height);
    for (DWORD& p : *pixels) {
        // The top byte carries no colour and may hold anything; cleared, a pixel can be compared
        // with a plain RRGGBB number.
        p &= 0x00FFFFFF;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return copied != 0;
}

static int commandWait(DWORD timeoutMs) {
    HWND window = waitForLauncher(timeoutMs);
    if (!window) {
        printf("found=0\n");
        return 1;
    }
    wchar_t title[256] = {};
    wchar_t className[256] = {};
    GetWindowTextW(window, title, 256);
    GetClassNameW(window, className, 256);
    RECT rect;
    GetWindowRect(window, &rect);
    RECT client;
    GetClientRect(window, &client);
    RECT work;
    // This is the work area of the primary monitor, whichever monitor the window is on.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    LONG style = GetWindowLongW(window, GWL_STYLE);
    LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    printf("found=1\n");
    printf("title=%ls\n", title);
    printf("class=%ls\n", className);
    printf("x=%ld\ny=%ld\nwidth=%ld\nheight=%ld\n", rect.left, rect.top, rect.right - rect.left,
           rect.bottom - rect.top);
    printf("client_width=%ld\nclient_height=%ld\n", client.right, client.bottom);
    printf("work_left=%ld\nwork_top=%ld\nwork_right=%ld\nwork_bottom=%ld\n", work.left, work.top,
           work.right, work.bottom);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a window
    // with just a border reports caption=0.
    printf("popup=%d\ncaption=%d\nthickframe=%d\nappwindow=%d\n", (style & WS_POPUP) != 0,
           (style & WS_CAPTION) == WS_CAPTION, (style & WS_THICKFRAME) != 0,
           (exStyle & WS_EX_APPWINDOW) != 0);
    printf("pid=%lu\n", pid);
    printf("iconic=%d\n", IsIconic(window) != 0);
    // Hidden launcher windows are counted too, although the wait above looks for a visible one.
    printf("count=%d\n", countLaunchers());
    return 0;
}

// Left and top belong to the box, right and bottom do not: 10 0 12 1 covers the pixels x = 10 and
// 11 of row 0. The colour must match exactly, and the first hit in reading order is printed.
static int commandWaitColor(RECT box, DWORD rgb, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        // Looked up anew in each round, so the wait may begin before the launcher has a window and
        // goes on if the window is replaced.
        HWND window = findLauncher();
        std::vector<DWORD> pixels;
        int width = 0, height = 0;
        if (window && grabClient(window, &pixels, &width, &height)) {
            // The box is cut off at the client area, which may have another size in each round.
            for (int y = box.top; y < box.bottom && y < height; y++) {
                for (int x = box.left; x < box.right && x < width; x++) {
                    if (pixels[(size_t)y * width + x] == rgb) {
                        printf("match=%d,%d\n", x, y);
                        return 0;
                    }
                }
            }
        }
        if (GetTickCount() - start > timeoutMs) {
            printf("match=none\n");
            return 1;
        }
        Sleep(100);
    }
}

// Several pixels come from one grab, so that a check of two of them never
// straddles a change of the window (the banner turning, say).
static int commandPixels(wchar_t** coords, int count) {
    HWND window = findLauncher();
    std::vector<DWORD> pixels;
    int width = 0, height = 0;
    if (!window || !grabClient(window, &pixels, &width, &height)) {
        return 1;
    }
    // Takes the coordinates in pairs; an odd one at the end is ignored. Pixels printed before a
    // point outside the window stay printed, though the exit code is then 1.
    for (int i = 0; i + 1 < count; i += 2) {
        int x = _wtoi(coords[i]), y = _wtoi(coords[i + 1]);
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return 1;
        }
        printf("%06lX\n", pixels[(size_t)y * width + x]);
    }
    return 0;
}

static int commandShot(const wchar_t* path) {
    HWND window = findLauncher();
    std::vector<DWORD> pixels;
    int width = 0, height = 0;
    if (!window || !grabClient(window, &pixels, &width, &height)) {
        return 1;
    }
    FILE* out = _wfopen(path, L"wb");
    if (!out) {
        return 1;
    }
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    // Stored low byte first, this puts the letters BM at the start of the file, the mark of a
    // bitmap.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + (DWORD)stride * height;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&info, sizeof(info), 1, out);
    std::vector<unsigned char> row((size_t)stride, 0);
    // A positive biHeight means that the file holds the bottom row first, while the grabbed pixels
    // start at the top, so the rows are written in reverse.
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            DWORD p = pixels[(size_t)y * width + x];
            // A 24-bit BMP stores blue, green, red. The padding at the end of the row is never
            // written to and stays 0.
            row[x * 3 + 0] = (unsigned char)(p & 0xFF);
            row[x * 3 + 1] = (unsigned char)((p >> 8) & 0xFF);
            row[x * 3 + 2] = (unsigned char)((p >> 16) & 0xFF);
        }
        fwrite(row.data(), row.size(), 1, out);
    }
    fclose(out);
    printf("shot=%dx%d\n", width, height);
    return 0;
}

static int commandClose(DWORD timeoutMs) {
    HWND window = findLauncher();
    if (!window) {
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Opened before the window is told to close: afterwards the process may be gone and its id no
    // longer lead to it. The open handle can still be waited on once the process has ended.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    DWORD start = GetTickCount();
    PostMessageW(window, WM_CLOSE, 0, 0);
    while (IsWindow(window) && GetTickCount() - start < timeoutMs) {
        Sleep(10);
    }
    // Printed after a timeout as well, so this line alone does not show that the window went away.
    printf("destroyed_ms=%lu\n", GetTickCount() - start);
    // The process gets the full timeout again after the wait for the window, so a timeout of 5000
    // can take about 10 seconds in all.
    DWORD waited = process ? WaitForSingleObject(process, timeoutMs) : WAIT_FAILED;
    if (process) {
        CloseHandle(process);
    }
    printf("exit_ms=%lu\n", GetTickCount() - start);
    // Success means that the process ended; without a handle to it the command fails even if the
    // window closed.
    return waited == WAIT_OBJECT_0 ? 0 : 1;
}

// Hidden launcher windows hold this up too, since findLauncher does not ask for visibility.
static int commandGone(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (findLauncher()) {
        if (GetTickCount() - start > timeoutMs) {
            return 1;
        }
        Sleep(50);
    }
    return 0;
}

// Pointer messages as the system posts them, in client coordinates; each
// waits until the launcher has handled it.
static int commandPointer(const UINT* messages, int count, int x, int y) {
    HWND window = findLauncher();
    if (!window) {
        return 1;
    }
    for (int i = 0; i < count; i++) {
        // The button counts as held only in the press; by the time of the release it is already
        // up, so the key flags are 0 again.
        WPARAM keys = messages[i] == WM_LBUTTONDOWN ? MK_LBUTTON : 0;
        DWORD_PTR result;
        // Posted, not sent: a handler may open a modal box and must not
        // hold this probe.
        PostMessageW(window, messages[i], keys, MAKELPARAM(x, y));
        // Each wait ends after 2000 ms at the latest and its outcome is not checked, so exit code
        // 0 says that a window was found, not that it answered.
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result);
    }
    return 0;
}

// EnumWindows passes a single argument to its callback, so the process to look for and the window
// found travel together.
struct DialogSearch {
    DWORD process;
    HWND found;
};

static BOOL CALLBACK matchDialog(HWND window, LPARAM argument) {
    DialogSearch* search = (DialogSearch*)argument;
    wchar_t className[64];
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // #32770 is the system's class for dialogs, shared by all programs; the process id is what
    // ties the box to this launcher.
    if (pid == search->process && GetClassNameW(window, className, 64) &&
        wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

static int commandDialog(DWORD timeoutMs) {
    HWND launcher = findLauncher();
    if (!launcher) {
        return 1;
    }
    DialogSearch search = {0, nullptr};
    GetWindowThreadProcessId(launcher, &search.process);
    DWORD start = GetTickCount();
    // The launcher is looked up once but the box again and again, as it may open some time after
    // the command starts.
    while (!search.found) {
        EnumWindows(matchDialog, (LPARAM)&search);
        if (!search.found) {
            if (GetTickCount() - start > timeoutMs) {
                printf("found=0\n");
                return 1;
            }
            Sleep(50);
        }
    }
    wchar_t caption[256] = {};
    wchar_t text[1024] = {};
    GetWindowTextW(search.found, caption, 256);
    GetDlgItemTextW(search.found, 0xFFFF, text, 1024);
    printf("found=1\n");
    printf("caption=%ls\n", caption);
    // Tells whether the box was opened with the launcher's window as its owner, or with none or
    // another.
    printf("owned=%d\n", GetWindow(search.found, GW_OWNER) == launcher);
    // The text has a line break; each line is printed on its own.
    printf("text=");
    // A text of "A", a line break and "B" comes out as text=A and text=B; an empty text still
    // gives one bare text= line.
    for (const wchar_t* c = text; *c; c++) {
        if (*c == L'\n') {
            printf("\ntext=");
        } else {
            printf("%lc", *c);
        }
    }
    printf("\n");
    // Posted once everything has been read, because the box closes on it. IDOK with a zero high
    // word is what a click on the OK button sends.
    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    // The counts include the program's name and the command word. A known command with too few
    // arguments matches no branch and ends at the usage line with exit code 2.
    if (argc >= 3 && wcscmp(argv[1], L"wait") == 0) {
        return commandWait(wcstoul(argv[2], nullptr, 10));
    }
    if (argc >= 8 && wcscmp(argv[1], L"wait-color") == 0) {
        RECT box = {_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5])};
        // The colour is read in base 16, so FF8000 becomes 0xFF8000, and the timeout in base 10.
        return commandWaitColor(box, wcstoul(argv[6], nullptr, 16), wcstoul(argv[7], nullptr, 10));
    }
    if (argc >= 4 && wcscmp(argv[1], L"pixel") == 0) {
        // Passes on everything after the command word: pixel 1 2 3 4 arrives as four coordinates
        // and prints two colours.
        return commandPixels(argv + 2, argc - 2);
    }
    if (argc >= 3 && wcscmp(argv[1], L"shot") == 0) {
        return commandShot(argv[2]);
    }
    if (argc >= 3 && wcscmp(argv[1], L"close") == 0) {
        return commandClose(wcstoul(argv[2], nullptr, 10));
    }
    if (argc >= 3 && wcscmp(argv[1], L"gone") == 0) {
        return commandGone(wcstoul(argv[2], nullptr, 10));
    }
    if (argc >= 4 && wcscmp(argv[1], L"move") == 0) {
        const UINT messages[] = {WM_MOUSEMOVE};
        return commandPointer(messages, 1, _wtoi(argv[2]), _wtoi(argv[3]));
    }
    if (argc >= 4 && wcscmp(argv[1], L"click") == 0) {
        // The pointer moves to the point before it presses, so the launcher sees the same order as
        // from a real mouse.
        const UINT messages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
        return commandPointer(messages, 3, _wtoi(argv[2]), _wtoi(argv[3]));
    }
    if (argc >= 3 && wcscmp(argv[1], L"dialog") == 0) {
        return commandDialog(wcstoul(argv[2], nullptr, 10));
    }
    fprintf(stderr, "usage: WindowProbe wait|wait-color|pixel|shot|close|gone|move|click|dialog ...\n");
    return 2;
}
