// Which launcher pictures may be shown. A launcher with keys shows a
// picture only when its bytes have the SHA-256 the verified manifest gives
// it, so that no picture of an older release or another game appears;
// without keys no binding is ever set and every picture may be shown.
#pragma once

#include <stddef.h>

#include "update/RunProgress.h"

// From now on a picture shows only with the digest given for it ("": none
// does).
void bindPictures(const PictureDigests& digests);

// Back to no binding at all.
void unbindPictures();

// Whether bytes may be shown as picture `index` (0 bg.jpg, 1 to 5 the
// banners).
bool pictureMayShow(int index, const void* bytes, size_t size);
