/*
 * Looks up a built-in bitmap by scanning the embedded table for its id.
 */
#include "guikit/BitmapResources.h"

#include "resources/EmbeddedBitmaps.h"

namespace plinkwell {

ResourceBytes findBitmapResource(long id) {
    for (std::size_t i = 0; i < embeddedBitmapCount; ++i) {
        const EmbeddedBitmap& bitmap = embeddedBitmaps[i];
        // With duplicate ids, the first entry wins.
        if (bitmap.id == id)
            return {bitmap.data, bitmap.size};
    }
    return {};
}

} // namespace plinkwell
