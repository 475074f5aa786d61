// Movies: cmd_movie_play plays a movie file over the main window, its picture scaled to fit and
// centred, its sound on the sound device, and returns when it ends or a key or mouse button is
// pressed. The window messages keep flowing (typed characters included) and looping music keeps
// looping meanwhile. Files come through the playback finder.
#pragma once

#include <cstdint>

#include "input_audio/movie_view.h"
#include "runtime/string_value.h"

// Where a picture of src_width x src_height goes in a client area: scaled by the smaller of the
// two ratios and centred (each half of the spare room truncated toward zero).
MovieRect movie_dest_rect(int32_t src_width, int32_t src_height, int32_t client_width,
                          int32_t client_height);

// 0 when the movie has ended or was interrupted, 3 when the file cannot be found or played.
int32_t cmd_movie_play(const RtString& name, int32_t loop);
int32_t cmd_movie_play_looped(const RtString& name);
int32_t cmd_movie_play_once(const RtString& name);

