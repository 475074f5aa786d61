// Puts recording readers in the picture reader table for the life of the object: each notes its
// format and the colour key it was given, and fails unless it is the one told to succeed.
#pragma once

#include <cstdio>
#include <string>

#include "gfx2d/image_readers.h"

class RecordingImageReaders {
public:
    RecordingImageReaders() {
        for (int i = 0; i < IMAGE_READER_COUNT; ++i) saved_[i] = image_readers[i];
        image_readers[IMAGE_READER_BMP].read = record<IMAGE_READER_BMP>;
        image_readers[IMAGE_READER_PNG].read = record<IMAGE_READER_PNG>;
        image_readers[IMAGE_READER_JPEG].read = record<IMAGE_READER_JPEG>;
        tried().clear();
        succeeds_at() = IMAGE_READER_COUNT;
    }
    ~RecordingImageReaders() {
        for (int i = 0; i < IMAGE_READER_COUNT; ++i) image_readers[i] = saved_[i];
    }
    RecordingImageReaders(const RecordingImageReaders&) = delete;
    RecordingImageReaders& operator=(const RecordingImageReaders&) = delete;

    // What the readers saw since the last call, as "BMP 0x123456, PNG none, JPEG".
    static std::string take() {
        std::string seen = tried();
        tried().clear();
        return seen;
    }
    // The reader that reads the file (a 2 x 2 image); IMAGE_READER_COUNT for none.
    static void succeed_at(ImageReaderId id) { succeeds_at() = id; }

private:
    static std::string& tried() {
        static std::string text;
        return text;
    }
    static ImageReaderId& succeeds_at() {
        static ImageReaderId id = IMAGE_READER_COUNT;
        return id;
    }
    template <ImageReaderId id>
    static uint8_t record(RgbaImage* image, const char*, int32_t colour_key) {
        std::string& seen = tried();
        if (!seen.empty()) seen += ", ";
        seen += image_readers[id].format;
        // The JPEG reader takes no colour key.
        if (id != IMAGE_READER_JPEG) {
            char key[16];
            std::snprintf(key, sizeof key, " %#x", unsigned(colour_key));
            seen += colour_key == -1 ? std::string(" none") : std::string(key);
        }
        if (id != succeeds_at()) return 0;
        return image_resize(image, 2, 2) ? 1 : 0;
    }
    ImageReader saved_[IMAGE_READER_COUNT];
};
