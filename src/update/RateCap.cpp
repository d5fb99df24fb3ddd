/*
 * Reads rate settings and puts one cap on a run's session. configMaxRate passes the value of each
 * matching config line to parseRateKBps; runRateCap then chooses between that result and the
 * player's value, and applyRunRateCap hands the bytes per second to the session.
 */
#include "update/RateCap.h"

#include <string.h>

#include "net/HttpSession.h"
#include "update/RunContext.h"

bool parseRateKBps(const wchar_t* value, uint32_t* kbps) {
    if (!value[0]) {
        return false;
    }
    uint64_t number = 0;
    for (const wchar_t* p = value; *p; p++) {
        if (*p < L'0' || *p > L'9') {
            return false;
        }
        // Past the highest cap more digits change nothing.
        if (number <= maxRateKBps) {
            number = number * 10 + (uint64_t)(*p - L'0');
        }
    }
    *kbps = number > maxRateKBps ? maxRateKBps : (uint32_t)number;
    return true;
}

uint32_t configMaxRate(const char* text) {
    static const char key[] = "maxrate=";
    const size_t keyLength = sizeof key - 1;
    uint32_t kbps = 0;
    const char* line = text;
    while (*line) {
        size_t length = strcspn(line, "\r\n");
        // A value of 1 to 31 characters fits value with its closing zero; a longer one is skipped.
        // A line parseRateKBps refuses leaves kbps at the last valid cap.
        if (length > keyLength && length - keyLength < 32 && strncmp(line, key, keyLength) == 0) {
            wchar_t value[32];
            size_t n = length - keyLength;
            for (size_t i = 0; i < n; i++) {
                value[i] = (wchar_t)(unsigned char)line[keyLength + i];
            }
            value[n] = 0;
            parseRateKBps(value, &kbps);
        }
        line += length;
        if (*line) {
            line++;
        }
    }
    return kbps;
}

uint64_t runRateCap(long playerKBps, uint32_t publisherKBps) {
    uint64_t kbps = playerKBps >= 0 ? (uint64_t)playerKBps : publisherKBps;
    // Needs 64 bits: the highest cap, 4,194,304 KB/s, gives 4,294,967,296, one more than a
    // uint32_t holds.
    return kbps * 1024;
}

void applyRunRateCap(const RunContext& run, uint32_t publisherKBps) {
    capHttpRate(run.session, runRateCap(run.playerMaxRate, publisherKBps));
}
