// The music player: one music file (WAV, OGG, MP3, MIDI, ... as SDL_mixer decodes them) on the
// audio output, driven like a media-player window: play from the current position, seek to the
// start, stop (keeping the position), pause and resume, position and length in milliseconds and
// a volume where 1000 is normal. Only one music sounds at a time; playing one stops any other.
// Every call on handle 0 or a closed handle does nothing and reports failure.
#pragma once

#include <cstdint>

using MusicHandle = uint32_t;  // 0 = none

// Opens a real file (holding the audio output open). 0 when the file cannot be decoded or there
// is no audio output; the reason is kept in platform_music_last_error().
MusicHandle platform_music_open(const char* path);
// Stops the music and frees it.
void platform_music_close(MusicHandle music);

// Plays from the current position, or continues a paused music; at the end it stays there.
// 0 on success, else nonzero.
int32_t platform_music_play(MusicHandle music);
// Stops and moves to the start.
int32_t platform_music_seek_start(MusicHandle music);
// Stops at the current position.
int32_t platform_music_stop(MusicHandle music);
int32_t platform_music_pause(MusicHandle music);
// Continues a paused music; nonzero when it is not paused.
int32_t platform_music_resume(MusicHandle music);

// Milliseconds from the start; the length once it has played to its end.
int64_t platform_music_position_ms(MusicHandle music);
// Length in milliseconds; 0 when the decoder cannot tell.
int64_t platform_music_length_ms(MusicHandle music);
// Where the position stops: the length, or while the length is unknown, just ahead of the
// position as long as the music still sounds.
int64_t platform_music_end_ms(MusicHandle music);

// 0..1000 is silent to normal (values above play at normal volume, below 0 silent).
int32_t platform_music_set_volume(MusicHandle music, int32_t volume);
int32_t platform_music_get_volume(MusicHandle music);

// 1 while the music sounds (not paused, not stopped, not at its end).
int32_t platform_music_is_sounding(MusicHandle music);

const char* platform_music_last_error();
