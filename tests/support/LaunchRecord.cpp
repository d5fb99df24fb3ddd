#include "LaunchRecord.h"

#include "TestSupport.h"

std::wstring launchRecorderPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"LaunchRecorder.exe";
}

bool copyLaunchRecorder(const std::wstring& path) {
    // FALSE allows an existing file at path to be overwritten.
    return CopyFileW(launchRecorderPath().c_str(), path.c_str(), FALSE) != 0;
}

// A "command=" line opens a record and the next "directory=" line completes it; a directory before
// the first command is ignored. A missing file gives an empty list.
std::vector<LaunchRecord> readLaunchRecords(const std::wstring& folder) {
    std::vector<LaunchRecord> records;
    std::string text;
    if (!readFileBytes(folder + L"\\launch-record.txt", &text)) {
        return records;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            break;  // a line still being written
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 8, "command=") == 0) {
            records.push_back({line.substr(8), ""});
        } else if (line.compare(0, 10, "directory=") == 0 && !records.empty()) {
            records.back().directory = line.substr(10);
        }
    }
    return records;
}

bool waitForLaunchRecords(const std::wstring& folder, size_t count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<LaunchRecord> records = readLaunchRecords(folder);
        // The file may be read between the two lines of a start, so the last record must have its
        // directory too.
        if (records.size() >= count && !records.back().directory.empty()) {
            return true;
        }
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        Sleep(50);
    }
}

static const wchar_t* const Schemes[] = {L"http", L"https"};

// Wine looks up URL handlers in the machine's classes only, so the handler
// is swapped there and the previous command put back afterwards.
static std::wstring commandKey(const wchar_t* scheme) {
    return std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command";
}

// Reads the key's default value. A missing value, or one too long for the buffer, gives false and
// leaves command alone.
static bool readCommand(const wchar_t* scheme, std::wstring* command) {
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, commandKey(scheme).c_str(), nullptr, RRF_RT_REG_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS) {
        return false;
    }
    *command = value;
    return true;
}

static bool writeCommand(const wchar_t* scheme, const std::wstring& command) {
    HKEY handle;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, commandKey(scheme).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The size is in bytes and includes the terminator, as REG_SZ data requires.
    LONG result = RegSetValueExW(handle, nullptr, 0, REG_SZ, (const BYTE*)command.c_str(),
                                 (DWORD)((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// If the copy fails, previous stays empty, so the destructor leaves the registry as it is.
WebLinkHandler::WebLinkHandler(const std::wstring& folder) {
    std::wstring recorder = folder + L"\\LaunchRecorder.exe";
    if (!copyLaunchRecorder(recorder)) {
        return;
    }
    std::wstring command = L"\"" + recorder + L"\" \"%1\"";
    installed = true;
    for (int i = 0; i < 2; i++) {
        std::wstring old;
        // A run that died before putting the browser back left a recorder.
        if (!readCommand(Schemes[i], &old) || old.find(L"LaunchRecorder.exe") != std::wstring::npos) {
            old = L"\"C:\\windows\\system32\\winebrowser.exe\" \"%1\"";
        }
        // Saved before the write, so the destructor puts the old command back even when only one
        // scheme could be changed.
        previous[i] = old;
        // The write stands before && so that a failure for http does not skip https.
        installed = writeCommand(Schemes[i], command) && installed;
    }
}

WebLinkHandler::~WebLinkHandler() {
    for (int i = 0; i < 2; i++) {
        if (!previous[i].empty()) {
            writeCommand(Schemes[i], previous[i]);
        }
    }
}
