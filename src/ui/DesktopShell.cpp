/*
 * Finds the desktop's window in the shell's window list and uses it in two ways:
 * desktopShellRights reads the elevation of the process that owns the window, while
 * startThroughDesktopShell goes from the desktop's dispatch object to the shell's application
 * object and calls ShellExecute on it. Both open a ComScope before they hold any interface, so the
 * references are gone before COM is left.
 */
#include "ui/DesktopShell.h"

#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

namespace {

// COM for the calling thread for as long as the object lives, unless the
// thread has it already (then the call only counts up, or fails harmlessly
// for another apartment model).
struct ComScope {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        // S_FALSE, the answer when the thread has COM already, counts as success and needs its own
        // CoUninitialize; a failed call must not be balanced.
        if (SUCCEEDED(result)) {
            CoUninitialize();
        }
    }
};

// Releases a COM pointer on every path.
template <typename T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) {
            p->Release();
        }
    }
    // Hands out the address without releasing what p holds, so it is for an empty Held only.
    void** out() { return (void**)&p; }
};

struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    void text(const std::wstring& value) {
        // The old value is not cleared first, so a Variant is set once; the destructor then frees
        // the string.
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(value.c_str());
    }
    void number(long value) {
        v.vt = VT_I4;
        v.lVal = value;
    }
};

// The desktop's window as the shell lists it; its dispatch object in
// *desktop when asked for.
bool findDesktop(HWND* window, IDispatch** desktop) {
    Held<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IShellWindows, windows.out()))) {
        return false;
    }
    Variant location;
    location.number(CSIDL_DESKTOP);
    Variant empty;
    long handle = 0;
    IDispatch* found = nullptr;
    HRESULT result = windows.p->FindWindowSW(&location.v, &empty.v, SWC_DESKTOP, &handle,
                                             SWFO_NEEDDISPATCH, &found);
    // S_FALSE means that no window was found, yet it would pass SUCCEEDED, hence the exact
    // comparison.
    if (result != S_OK || !found) {
        if (found) {
            found->Release();
        }
        return false;
    }
    *window = (HWND)(LONG_PTR)handle;
    *desktop = found;
    return true;
}

// The desktop's view's Shell.Application object, whose ShellExecute runs in
// the shell's process.
bool shellDispatch(IDispatch* desktop, IShellDispatch2** shell) {
    Held<IServiceProvider> provider;
    Held<IShellBrowser> browser;
    Held<IShellView> view;
    Held<IDispatch> background;
    Held<IShellFolderViewDual> folderView;
    Held<IDispatch> application;
    // Each call uses the pointer filled by the one before it, and && stops at the first failure.
    // The interfaces in between are released on return; only *shell carries a reference out, which
    // the caller must release.
    return SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider, provider.out())) &&
           SUCCEEDED(provider.p->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                              browser.out())) &&
           SUCCEEDED(browser.p->QueryActiveShellView(&view.p)) &&
           SUCCEEDED(view.p->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.out())) &&
           SUCCEEDED(background.p->QueryInterface(IID_IShellFolderViewDual, folderView.out())) &&
           SUCCEEDED(folderView.p->get_Application(&application.p)) &&
           SUCCEEDED(application.p->QueryInterface(IID_IShellDispatch2, (void**)shell));
}

}  // namespace

ShellRights desktopShellRights() {
    // Declared before desktop so that it is destroyed after it: the interface must be released
    // while COM is still up.
    ComScope com;
    HWND window = nullptr;
    Held<IDispatch> desktop;
    if (!findDesktop(&window, &desktop.p)) {
        return NoShell;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return NoShell;
    }
    HANDLE token = nullptr;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    bool known = OpenProcessToken(process, TOKEN_QUERY, &token) &&
                 GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    if (token) {
        CloseHandle(token);
    }
    CloseHandle(process);
    // An elevation that could not be read is reported as no shell, not taken for ordinary rights.
    if (!known) {
        return NoShell;
    }
    return elevation.TokenIsElevated ? ShellElevated : ShellOrdinary;
}

bool startThroughDesktopShell(const std::wstring& file, const std::wstring& arguments,
                              const std::wstring& folder) {
    ComScope com;
    HWND window = nullptr;
    Held<IDispatch> desktop;
    Held<IShellDispatch2> shell;
    if (!findDesktop(&window, &desktop.p) || !shellDispatch(desktop.p, &shell.p)) {
        return false;
    }
    BSTR name = SysAllocString(file.c_str());
    Variant args;
    args.text(arguments);
    Variant directory;
    directory.text(folder);
    Variant verb;
    verb.text(L"");
    Variant show;
    show.number(SW_SHOWNORMAL);
    // The call only lends the strings, which the Variants free on return. Success means that the
    // shell took the request; no process handle comes back.
    HRESULT result = shell.p->ShellExecute(name, args.v, directory.v, verb.v, show.v);
    SysFreeString(name);
    return SUCCEEDED(result);
}
