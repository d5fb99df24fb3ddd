/*
 * Wraps the bytes in a memory stream and lets OLE recognise and decode the image.
 */
#include "art/Picture.h"

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <shlwapi.h>

#include "protocol/WireLimits.h"

IPicture* decodePicture(const unsigned char* bytes, uint64_t byteCount) {
    // The upper limit keeps the cast to UINT below from cutting the count short.
    if (byteCount < minPictureBytes || byteCount > 0xFFFFFFFFull) {
        return nullptr;
    }
    // The stream holds its own copy of the bytes.
    IStream* stream = SHCreateMemStream(bytes, (UINT)byteCount);
    if (!stream) {
        return nullptr;
    }
    IPicture* picture = nullptr;
    HRESULT hr = OleLoadPicture(stream, 0, FALSE, IID_IPicture, (void**)&picture);
    // Our reference is dropped on success and failure alike.
    stream->Release();
    if (FAILED(hr)) {
        return nullptr;
    }
    return picture;
}
