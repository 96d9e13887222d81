// Kept apart from CBitmap.cpp: only programs that load bitmaps by resource id need the
// module's resource lookup.
#include "guikit/BitmapResources.h"
#include "guikit/BmpDecoder.h"
#include "guikit/CBitmap.h"

CBitmap::CBitmap(long resourceId) {
    const plinkwell::ResourceBytes bytes = plinkwell::findBitmapResource(resourceId);
    plinkwell::Image image;
    if (plinkwell::decodeBmp(bytes.data, bytes.size, image)) {
        assign(image);
    }
}
