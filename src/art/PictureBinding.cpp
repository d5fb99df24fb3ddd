/*
 * Keeps one process-wide set of expected picture digests behind a reader-writer lock. Binding and
 * unbinding replace the flag and the digests together, so a check never sees half a change.
 */
#include "art/PictureBinding.h"

#include <windows.h>

#include "update/ReleaseCheck.h"

namespace {

struct Binding {
    SRWLOCK lock = SRWLOCK_INIT;
    bool active = false;
    PictureDigests digests;
};

Binding binding;

}  // namespace

void bindPictures(const PictureDigests& digests) {
    AcquireSRWLockExclusive(&binding.lock);
    binding.active = true;
    binding.digests = digests;
    ReleaseSRWLockExclusive(&binding.lock);
}

void unbindPictures() {
    AcquireSRWLockExclusive(&binding.lock);
    binding.active = false;
    binding.digests = PictureDigests();
    ReleaseSRWLockExclusive(&binding.lock);
}

bool pictureMayShow(int index, const void* bytes, size_t size) {
    if (index < 0 || index >= launcherPictureCount) {
        return false;
    }
    AcquireSRWLockShared(&binding.lock);
    bool active = binding.active;
    // Copied so that the hashing below runs without the lock.
    std::string expected = binding.digests.sha256[index];
    ReleaseSRWLockShared(&binding.lock);
    if (!active) {
        return true;
    }
    // An empty digest refuses the picture without hashing it.
    return !expected.empty() && sha256Hex(bytes, size) == expected;
}
