// The music player over SDL_mixer. SDL_mixer plays one music at a time and forgets it at its end,
// so each handle keeps its own state (stopped with a position, playing, paused); a position the
// decoder cannot report comes from the clock since the play began.
#include "platform/music_player.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio_output.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only a stopped music has its position in stopped_at_ms; in the other two modes live_position
// works it out.
enum class MusicMode { stopped, playing, paused };

struct Music {
    Mix_Music* music = nullptr;
    int64_t length_ms = 0;       // 0 = unknown
    MusicMode mode = MusicMode::stopped;
    int64_t stopped_at_ms = 0;   // the position while stopped
    int64_t play_from_ms = 0;    // the position the current play began at
    // Moved forward by the length of each pause, so the time since it counts only the time
    // sounded.
    Clock::time_point play_started{};
    Clock::time_point paused_since{};
    // Kept as the caller gave it, out of range or not; mixer_volume limits it on the way to
    // SDL_mixer.
    int32_t volume = 1000;
};

// Owns the Music records but not the Mix_Music inside them, which platform_music_close has to free
// before erasing the entry.
std::unordered_map<MusicHandle, std::unique_ptr<Music>> table;
MusicHandle last_handle = 0;
MusicHandle sounding = 0;  // the handle SDL_mixer is playing or pausing
std::string last_error;

Music* find(MusicHandle h) {
    auto it = table.find(h);
    return it == table.end() ? nullptr : it->second.get();
}

int64_t elapsed_ms(Clock::time_point since, Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

// Scales 0..1000 to SDL_mixer's 0..128, rounding down: 500 gives 64, 8 gives 1, and 7 or less is
// already silent.
int mixer_volume(int32_t volume) {
    if (volume <= 0) return 0;
    if (volume >= 1000) return MIX_MAX_VOLUME;
    return int(int64_t(volume) * MIX_MAX_VOLUME / 1000);
}

int64_t clamp_to_length(const Music* m, int64_t ms) {
    if (ms < 0) return 0;
    return m->length_ms > 0 && ms > m->length_ms ? m->length_ms : ms;
}

// The position of a music that SDL_mixer holds (playing or paused).
int64_t live_position(const Music* m) {
    // A negative result means the decoder cannot tell. The clock then stands in: a play from 2000
    // ms that began at 10 s and was paused at 13 s stays at 2000 + 3000 = 5000 ms however long the
    // pause lasts.
    double p = Mix_GetMusicPosition(m->music);
    if (p >= 0.0) return clamp_to_length(m, int64_t(std::llround(p * 1000.0)));
    Clock::time_point now = m->mode == MusicMode::paused ? m->paused_since : Clock::now();
    return clamp_to_length(m, m->play_from_ms + elapsed_ms(m->play_started, now));
}

// A playing music whose sound has run out is stopped at its end.
void notice_end(MusicHandle h, Music* m) {
    // Mix_PlayingMusic also counts a paused music as playing, so a pause is not taken for the end.
    // No callback reports the end; functions that depend on the mode call this first.
    if (m->mode == MusicMode::stopped || (sounding == h && Mix_PlayingMusic())) return;
    // Worked out before the mode changes, because live_position treats a paused music differently.
    int64_t end = m->length_ms > 0 ? m->length_ms : live_position(m);
    m->mode = MusicMode::stopped;
    m->stopped_at_ms = end;
    if (sounding == h) sounding = 0;
}

void halt(MusicHandle h, Music* m) {
    // The position has to be read while SDL_mixer still holds the music; one already stopped keeps
    // the position it has.
    if (m->mode != MusicMode::stopped) m->stopped_at_ms = live_position(m);
    m->mode = MusicMode::stopped;
    // Mix_HaltMusic stops whatever is sounding, so it must not run for a handle that is not.
    if (sounding == h) {
        Mix_HaltMusic();
        sounding = 0;
    }
}

}  // namespace

MusicHandle platform_music_open(const char* path) {
    if (!path || !*path) {
        last_error = "no file";
        return 0;
    }
    // Each open music holds the output once; the failure path below and platform_music_close give
    // it back.
    if (!platform_audio_output_acquire()) {
        last_error = platform_audio_last_error();
        return 0;
    }
    Mix_Music* music = Mix_LoadMUS(path);
    if (!music) {
        last_error = Mix_GetError();
        platform_audio_output_release();
        return 0;
    }
    auto m = std::make_unique<Music>();
    m->music = music;
    double seconds = Mix_MusicDuration(music);
    m->length_ms = seconds > 0.0 ? int64_t(std::llround(seconds * 1000.0)) : 0;
    // Handles count up; after wrapping round, 0 and the handles still open are skipped.
    do {
        if (++last_handle == 0) last_handle = 1;
    } while (table.count(last_handle));
    table[last_handle] = std::move(m);
    return last_handle;
}

void platform_music_close(MusicHandle h) {
    Music* m = find(h);
    if (!m) return;
    halt(h, m);
    Mix_FreeMusic(m->music);
    table.erase(h);
    platform_audio_output_release();
}

int32_t platform_music_play(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 1;
    // Without this a music that has run out would still count as playing, and the call would
    // return without doing anything.
    notice_end(h, m);
    if (m->mode == MusicMode::playing) return 0;
    if (m->mode == MusicMode::paused) return platform_music_resume(h);
    if (m->length_ms > 0 && m->stopped_at_ms >= m->length_ms) return 0;  // stays at its end
    if (sounding != 0 && sounding != h) {
        // The other music keeps its position and can be played on from there later.
        if (Music* other = find(sounding)) halt(sounding, other);
    }
    Mix_VolumeMusic(mixer_volume(m->volume));
    int64_t from = m->stopped_at_ms;
    // Position 0 skips the seek: the -1 leads straight to Mix_PlayMusic.
    int r = from > 0 ? Mix_FadeInMusicPos(m->music, 0, 0, double(from) / 1000.0) : -1;
    if (r != 0) {
        // A decoder that cannot seek starts from the beginning.
        from = 0;
        r = Mix_PlayMusic(m->music, 0);
    }
    if (r != 0) {
        last_error = Mix_GetError();
        return 1;
    }
    sounding = h;
    m->mode = MusicMode::playing;
    m->play_from_ms = from;
    m->play_started = Clock::now();
    return 0;
}

int32_t platform_music_seek_start(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 1;
    halt(h, m);
    // Set after halt, which stores the position reached.
    m->stopped_at_ms = 0;
    return 0;
}

int32_t platform_music_stop(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 1;
    notice_end(h, m);
    halt(h, m);
    return 0;
}

int32_t platform_music_pause(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 1;
    notice_end(h, m);
    // After notice_end a playing music is the one SDL_mixer holds, so the pause below, which names
    // no music, hits the right one.
    if (m->mode != MusicMode::playing) return m->mode == MusicMode::paused ? 0 : 1;
    Mix_PauseMusic();
    m->mode = MusicMode::paused;
    m->paused_since = Clock::now();
    return 0;
}

int32_t platform_music_resume(MusicHandle h) {
    Music* m = find(h);
    if (!m || m->mode != MusicMode::paused) return 1;
    Mix_ResumeMusic();
    // Started at 10 s, paused at 13 s and resumed at 20 s, the start becomes 17 s, so at 21 s the
    // elapsed time is 4 s.
    m->play_started += Clock::now() - m->paused_since;
    m->mode = MusicMode::playing;
    return 0;
}

int64_t platform_music_position_ms(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 0;
    notice_end(h, m);
    return m->mode == MusicMode::stopped ? m->stopped_at_ms : live_position(m);
}

int64_t platform_music_length_ms(MusicHandle h) {
    Music* m = find(h);
    return m ? m->length_ms : 0;
}

int64_t platform_music_end_ms(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 0;
    if (m->length_ms > 0) return m->length_ms;
    // This call may notice the end and change the mode, so the mode is tested after it. At 5000 ms
    // the result is 5001 while playing or paused, and 5000 once stopped.
    int64_t position = platform_music_position_ms(h);
    return m->mode == MusicMode::stopped ? position : position + 1;
}

int32_t platform_music_set_volume(MusicHandle h, int32_t volume) {
    Music* m = find(h);
    if (!m) return 1;
    m->volume = volume;
    // The mixer has one music volume; for any other handle the value waits until its next play.
    if (sounding == h) Mix_VolumeMusic(mixer_volume(volume));
    return 0;
}

int32_t platform_music_get_volume(MusicHandle h) {
    Music* m = find(h);
    return m ? m->volume : 0;
}

int32_t platform_music_is_sounding(MusicHandle h) {
    Music* m = find(h);
    if (!m) return 0;
    notice_end(h, m);
    return m->mode == MusicMode::playing ? 1 : 0;
}

const char* platform_music_last_error() { return last_error.c_str(); }
