#include "art/ArtworkWorker.h"

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <stdlib.h>

#include <memory>

#include "app/GamePaths.h"
#include "app/LauncherState.h"
#include "art/JpegSize.h"
#include "art/PictureBinding.h"
#include "art/Picture.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "ui/GameStart.h"
#include "update/StateCache.h"

// Fetches baseUrl-relative artwork into memory and decodes it; null when the
// fetch, the status or the decoding fails. Only a JPEG whose header declares
// a bounded size is decoded: a small file can declare gigabytes of pixels.
// A launcher with rights above the player's fetches none: a flaw in the
// decoder would hand a server those rights. With a binding, only the bytes
// the manifest names for picture `index` are decoded.
static IPicture* fetchPicture(const CancelToken* cancel, const wchar_t* url, bool aboveRights,
                              int index) {
    if (aboveRights) {
        return nullptr;
    }
    TransferBuffer body = {};
    int status = 0;
    IPicture* picture = nullptr;
    if (httpGet(nullptr, cancel, url, 0, &status, memorySink, &body) == 1 && status == 200 &&
        pictureMayShow(index, body.data, body.size) &&
        isPictureWithinBounds(body.data, body.size)) {
        picture = decodePicture(body.data, body.size);
    }
    free(body.data);
    return picture;
}

static void deleteLegacyFiles() {
    DeleteFileW(gameFilePath(L"Velmora_bg.jpg").c_str());
    for (int n = 1; n <= 5; n++) {
        wchar_t name[32];
        formatWide(name, 32, L"Velmora_banner%d.jpg", n);
        DeleteFileW(gameFilePath(name).c_str());
    }
    // With the state cache under LOCALAPPDATA, a Velmora.dat in the game
    // folder is from the older layout; otherwise it is the live cache.
    if (stateCacheUsesLocalAppData()) {
        DeleteFileW(gameFilePath(L"Velmora.dat").c_str());
    }
}

void loadBackground(const CancelToken* cancel) {
    deleteLegacyFiles();
    wchar_t url[1200];
    formatWide(url, 1200, L"%lslauncher/bg.jpg", launcher.baseUrl);
    IPicture* picture = fetchPicture(cancel, url, elevatedAbovePlayer(), 0);
    IPicture* previous;
    {
        StateLockHold hold;
        previous = launcher.backgroundPicture;
        launcher.backgroundPicture = picture;
    }
    if (previous) {
        previous->Release();
    }
    postStateChanged();
}

void loadBanners(const CancelToken* cancel) {
    IPicture* pictures[BannerSlots] = {};
    wchar_t links[BannerSlots][600];
    int kept = 0;
    bool aboveRights = elevatedAbovePlayer();
    for (int n = 1; n <= BannerSlots; n++) {
        if (runCancelled(cancel)) {
            break;
        }
        wchar_t url[1200];
        formatWide(url, 1200, L"%lslauncher/banner%d.jpg", launcher.baseUrl, n);
        IPicture* picture = fetchPicture(cancel, url, aboveRights, n);
        if (!picture) {
            continue;
        }
        {
            StateLockHold hold;
            copyWide(links[kept], 600, launcher.bannerLinks[n - 1]);
        }
        pictures[kept++] = picture;
    }
    {
        StateLockHold hold;
        for (int i = 0; i < launcher.bannerCount; i++) {
            if (launcher.bannerPictures[i]) {
                launcher.bannerPictures[i]->Release();
            }
            launcher.bannerPictures[i] = nullptr;
        }
        for (int i = 0; i < kept; i++) {
            launcher.bannerPictures[i] = pictures[i];
            copyWide(launcher.shownBannerLinks[i], 600, links[i]);
        }
        for (int i = kept; i < BannerSlots; i++) {
            launcher.shownBannerLinks[i][0] = 0;
        }
        launcher.bannerCount = kept;
        launcher.bannerIndex = 0;
    }
    HWND window = launcher.mainWindow;
    if (window) {
        RECT client;
        GetClientRect(window, &client);
        PostMessageW(window, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(client.right - client.left, client.bottom - client.top));
    }
}

unsigned __stdcall artworkWorker(void* cancel) {
    std::shared_ptr<CancelToken>* held = (std::shared_ptr<CancelToken>*)cancel;
    const CancelToken* token = held ? held->get() : nullptr;
    CoInitialize(nullptr);
    loadBackground(token);
    loadBanners(token);
    CoUninitialize();
    delete held;
    return 0;
}
