// LaunchRecorder.exe (tests/tools) stands in for the game and the browser:
// every start appends its command line and working directory to
// launch-record.txt beside the copy that was started.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct LaunchRecord {
    std::string command;
    std::string directory;
};

// The recorder built beside the test executable.
std::wstring launchRecorderPath();

// Copies the recorder to path; false when it cannot.
bool copyLaunchRecorder(const std::wstring& path);

// The records written into folder so far, in order.
std::vector<LaunchRecord> readLaunchRecords(const std::wstring& folder);

// Waits until folder holds at least count records; false on timeout.
bool waitForLaunchRecords(const std::wstring& folder, size_t count, DWORD timeoutMs = 10000);

// Makes the recorder in folder the handler of http and https URLs for as
// long as the object lives, then puts the previous handler back.
struct WebLinkHandler {
    explicit WebLinkHandler(const std::wstring& folder);
    ~WebLinkHandler();
    WebLinkHandler(const WebLinkHandler&) = delete;
    WebLinkHandler& operator=(const WebLinkHandler&) = delete;
    bool installed = false;
    std::wstring previous[2];
};
