#include "update/FileRow.h"

#include "app/LauncherState.h"
#include "net/TextHelpers.h"

unsigned takeFileRow(const wchar_t* path, uint64_t size, uint64_t done) {
    StateLockHold hold;
    copyWide(launcher.currentFile, 400, path);
    launcher.fileBytesDone = done;
    launcher.fileBytesTotal = size;
    return ++launcher.fileRowHolder;
}

bool holdsFileRow(unsigned holder) {
    return launcher.fileRowHolder == holder;
}

void fileRowProgress(uint32_t bytes, void* holderPointer) {
    StateLockHold hold;
    if (holdsFileRow(*(const unsigned*)holderPointer)) {
        launcher.fileBytesDone += bytes;
    }
}
