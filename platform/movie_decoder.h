// The movie decoder: a movie file (any container and codecs libavformat / libavcodec read) played
// against the clock like a media-player window: play from the current position, seek to the
// start, stop, position in milliseconds. The picture due at the current position comes out as
// RGBA rows (top first) for the caller to draw; the sound goes into a stream of a sound mixer.
// A file without a picture (plain audio) plays the same way and has a picture size of 0 x 0.
#pragma once

#include <cstdint>

using MovieHandle = uint32_t;  // 0 = none

struct MovieInfo {
    int32_t width;      // picture size, 0 x 0 without a picture
    int32_t height;
    int64_t start_ms;   // where the position starts (0)
    int64_t length_ms;  // 0 when the file does not tell
    bool has_sound;     // a sound stream is being decoded into the mixer
};

// Opens a real file. The sound plays on sound_mixer (sound_buffers.h) when it is not 0. 0 when
// the file cannot be opened or holds neither a picture nor a sound that can be decoded; the
// reason is kept in platform_movie_last_error().
MovieHandle platform_movie_open(const char* path, uint32_t sound_mixer);
void platform_movie_close(MovieHandle movie);
bool platform_movie_info(MovieHandle movie, MovieInfo* info);

// 0 on success: the position moves on with the clock from where it stands (at the end it stays).
int32_t platform_movie_play(MovieHandle movie);
// Stops and goes back to the start (the first picture is due again).
int32_t platform_movie_seek_start(MovieHandle movie);
// Stops at the current position; sound already queued is dropped.
int32_t platform_movie_stop(MovieHandle movie);
// Milliseconds from the start, at most the length.
int64_t platform_movie_position_ms(MovieHandle movie);

// Decodes up to the current position and keeps the sound queued a little ahead. When a picture
// exists, rgba points at the one due now (width * height * 4 bytes, valid until the next call on
// the movie); the result is true when it changed since the last call.
bool platform_movie_update(MovieHandle movie, const uint8_t** rgba, int32_t* width,
                           int32_t* height);

const char* platform_movie_last_error();
