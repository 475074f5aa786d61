// The reader table and its walk.
#include "gfx2d/image_readers.h"

#include "gfx2d/image_bmp.h"
#include "gfx2d/image_jpeg.h"
#include "gfx2d/image_png.h"
#include "runtime/engine_assert.h"

namespace {

// Gives the two-argument JPEG reader the table's signature; the key is dropped.
uint8_t read_jpeg(RgbaImage* image, const char* name, int32_t) {
    return image_read_jpeg(image, name);
}

}  // namespace

// Entries must stand in ImageReaderId order, since the walk indexes by that value.
ImageReader image_readers[IMAGE_READER_COUNT] = {
    {"BMP", image_read_bmp},
    {"PNG", image_read_png},
    {"JPEG", read_jpeg},
};

uint8_t image_read_first(RgbaImage* image, const char* name, int32_t colour_key,
                         const ImageReaderOrder& order) {
    if (!name) return 0;
    QX_ASSERT(order.count <= IMAGE_READER_COUNT);
    for (uint8_t i = 0; i < order.count; ++i) {
        // IMAGE_READER_COUNT fills unused slots, as in the font order; inside count it would index
        // past the table.
        QX_ASSERT(order.readers[i] < IMAGE_READER_COUNT);
        if (image_readers[order.readers[i]].read(image, name, colour_key)) return 1;
    }
    return 0;
}
