// Texture upload: a zero-padded power-of-two staging buffer holding the image bottom row first,
// and the mip chain reduced by hand inside that same buffer.
#include "gfx2d/texture_upload.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "gfx2d/image_ops.h"
#include "gfx2d/sprite_batch.h"

namespace {

void unpack_state_set() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// Halves the wider side until the buffer is square, averaging neighbour pairs per byte.
void make_square(uint8_t* p, int32_t* width, int32_t* height) {
    while (*width > *height) {
        int32_t w = *width / 2;
        for (int32_t j = 0; j < *height; ++j) {
            for (int32_t i = 0; i < w; ++i) {
                const uint8_t* a = p + (int64_t(j) * *width + 2 * i) * 4;
                uint8_t* out = p + (int64_t(j) * w + i) * 4;
                for (int k = 0; k < 4; ++k) out[k] = uint8_t((a[k] + a[k + 4]) >> 1);
            }
        }
        *width = w;
    }
    while (*height > *width) {
        int32_t h = *height / 2;
        for (int32_t j = 0; j < h; ++j) {
            for (int32_t i = 0; i < *width; ++i) {
                const uint8_t* a = p + (int64_t(2 * j) * *width + i) * 4;
                const uint8_t* b = a + int64_t(*width) * 4;
                uint8_t* out = p + (int64_t(j) * *width + i) * 4;
                for (int k = 0; k < 4; ++k) out[k] = uint8_t((a[k] + b[k]) >> 1);
            }
        }
        *height = h;
    }
}

// Reduces a square level of side 2s to side s in place. The lower samples lie two rows below
// (row 2m + 2), the one horizontal neighbour one column to the right.
void reduce_level(uint8_t* p, int32_t s) {
    const int64_t old_side = int64_t(s) * 2;
    for (int32_t m = 0; m < s; ++m) {
        for (int32_t n = 0; n < s; ++n) {
            const uint8_t* P = p + (int64_t(2 * m) * old_side + 2 * n) * 4;
            const uint8_t* R = P + 4;
            const uint8_t* B = P + old_side * 2 * 4;
            const uint8_t* D = B + 4;
            uint8_t* out = p + (int64_t(m) * s + n) * 4;
            bool inner_x = n < s - 1, inner_y = m < s - 1;
            for (int k = 0; k < 4; ++k) {
                int v;
                if (inner_x && inner_y) {
                    v = (4 * P[k] + 2 * R[k] + 2 * D[k] + B[k]) / 9;
                } else if (inner_x) {
                    v = (2 * P[k] + R[k]) / 3;
                } else if (inner_y) {
                    v = (2 * P[k] + B[k]) / 3;
                } else {
                    v = P[k];
                }
                out[k] = uint8_t(v);
            }
        }
    }
}

void upload_mipmaps(uint8_t* p, int32_t width, int32_t height, uint32_t* mipmap_texture) {
    unpack_state_set();
    GLuint name = 0;
    glGenTextures(1, &name);
    *mipmap_texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    make_square(p, &width, &height);
    int32_t side = width;
    for (GLint level = 0;; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, p);
        side /= 2;
        if (side == 0) break;
        reduce_level(p, side);
    }
}

}  // namespace

int64_t texture_side_for(int64_t n) {
    int64_t side = 8;
    do {
        side *= 2;
    } while (side < n);
    return side;
}

namespace {

int32_t max_texture_side() {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // GL guarantees at least 64; a broken answer must not hang us.
    return max_size < 16 ? 16 : max_size;
}

}  // namespace

int64_t texture_texels_for(int64_t w, int64_t h, bool mipmapped) {
    if (w <= 0 || h <= 0) return 0;
    const int64_t max_size = max_texture_side();
    const int64_t tex_w = texture_side_for(std::min(w, max_size));
    const int64_t tex_h = texture_side_for(std::min(h, max_size));
    int64_t texels = tex_w * tex_h;
    if (mipmapped) {
        for (int64_t side = std::min(tex_w, tex_h); side > 0; side /= 2) texels += side * side;
    }
    return texels;
}

namespace {

// The rectangle an upload of (x, y, w, h) keeps, cut to the driver's largest texture, and its
// zero staging buffer. False for an empty rectangle or when memory cannot be had.
bool staging_make(const RgbaImage* image, int32_t x, int32_t y, int32_t w, int32_t h,
                  int64_t* rect_w, int64_t* rect_h, RgbaImage* buffer) {
    const int64_t max_size = max_texture_side();
    *rect_w = w == 0 ? int64_t(image->width) - x : w;
    *rect_h = h == 0 ? int64_t(image->height) - y : h;
    if (*rect_w <= 0 || *rect_h <= 0) return false;
    *rect_w = std::min<int64_t>(*rect_w, max_size);
    *rect_h = std::min<int64_t>(*rect_h, max_size);
    const int64_t tex_w = texture_side_for(*rect_w);
    const int64_t tex_h = texture_side_for(*rect_h);
    // The staging buffer is itself an image, so the normal-map conversion can work on it.
    return tex_w <= INT32_MAX && tex_h <= INT32_MAX &&
           image_resize(buffer, int32_t(tex_w), int32_t(tex_h));
}

// The filled staging buffer (rows bottom first) into *texture and, when asked, the mip-mapped
// copy, which is reduced inside the same buffer.
void staging_upload(RgbaImage* buffer, uint32_t* texture, uint32_t* mipmap_texture,
                    uint8_t normal_map, uint8_t nearest) {
    unpack_state_set();
    GLuint name = *texture;
    if (name != 0) {
        glDeleteTextures(1, &name);  // binding the name again makes a fresh texture under it
    } else {
        glGenTextures(1, &name);
        *texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (normal_map) image_height_to_normal_map(buffer);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(buffer->width), GLsizei(buffer->height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, buffer->pixels);
    if (mipmap_texture) {
        upload_mipmaps(buffer->pixels, buffer->width, buffer->height, mipmap_texture);
    }
}

// Rows of the picture moved into the staging buffer between two give-backs.
constexpr int64_t kStretchBytes = int64_t(1) << 20;

}  // namespace

uint8_t image_upload_texture(const RgbaImage* image, int32_t x, int32_t y, int32_t w, int32_t h,
                             uint32_t* texture, uint32_t* mipmap_texture, uint8_t normal_map,
                             uint8_t nearest) {
    sprite_batch_flush();
    int64_t rect_w = 0, rect_h = 0;
    RgbaImage buffer;
    if (!staging_make(image, x, y, w, h, &rect_w, &rect_h, &buffer)) return 0;
    const int64_t tex_w = buffer.width, tex_h = buffer.height;
    if (image->pixels && image_size_valid(image->width, image->height)) {
        const int64_t i0 = std::max<int64_t>(x, 0), i1 = std::min<int64_t>(image->width, int64_t(x) + tex_w);
        const int64_t j0 = std::max<int64_t>(y, 0), j1 = std::min<int64_t>(image->height, int64_t(y) + tex_h);
        for (int64_t j = j0; j < j1; ++j) {
            if (j - y >= rect_h) break;
            const int64_t row = int64_t(y) + rect_h - 1 - j;
            for (int64_t i = i0; i < i1; ++i) {
                if (i - x >= rect_w) break;
                const uint8_t* from = image->pixels + (j * image->width + i) * 4;
                uint8_t* to = buffer.pixels + (row * tex_w + (i - x)) * 4;
                std::copy(from, from + 4, to);
            }
        }
    }
    staging_upload(&buffer, texture, mipmap_texture, normal_map, nearest);
    return 1;
}

uint8_t image_upload_texture_taking(RgbaImage* image, int32_t w, int32_t h, uint32_t* texture,
                                    uint32_t* mipmap_texture, uint8_t normal_map,
                                    uint8_t nearest) {
    sprite_batch_flush();
    int64_t rect_w = 0, rect_h = 0;
    RgbaImage buffer;
    if (!image->pixels || !image_size_valid(image->width, image->height) ||
        !staging_make(image, 0, 0, w, h, &rect_w, &rect_h, &buffer)) {
        image_destroy(image);
        return 0;
    }
    // Image row j becomes staging row rect_h - 1 - j, its first rect_w pixels; the last rows go
    // first, so the image can give back its tail as the rows leave it.
    const int64_t stride = int64_t(image->width) * 4;
    const int64_t copy = std::min<int64_t>(image->width, rect_w) * 4;
    const int64_t rows = std::min<int64_t>(image->height, rect_h);
    const int64_t rows_per_stretch = std::max<int64_t>(1, kStretchBytes / stride);
    for (int64_t j = rows - 1; j >= 0; --j) {
        const uint8_t* from = image->pixels + j * stride;
        std::copy(from, from + copy, buffer.pixels + (rect_h - 1 - j) * buffer.width * 4);
        if (j % rows_per_stretch == 0) image_release_tail(image, j * stride);
    }
    image_destroy(image);
    staging_upload(&buffer, texture, mipmap_texture, normal_map, nearest);
    return 1;
}

bool texture_read_level(uint32_t name, int32_t level, RgbaImage* image) {
    sprite_batch_flush();
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0) return false;
    RgbaImage read;
    if (!image_resize(&read, width, height)) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, read.pixels);
    *image = std::move(read);
    return true;
}
