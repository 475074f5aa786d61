// The movie decoder over libavformat / libavcodec, with libswscale for the RGBA picture and
// libswresample for the sound (16-bit stereo at the mixer's rate). Decoding is pulled by
// platform_movie_update: pictures are decoded until the next one lies in the future, sound until
// a little of it waits in the mixer's stream. Going back to the start reopens the file, which
// works for every container, seekable or not.
#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sound_buffers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Larger pictures are refused when the file is opened. At the limit the RGBA picture takes 16384 *
// 16384 * 4 bytes, which is 1 GiB.
constexpr int32_t PICTURE_SIDE_MAX = 16384;
// A threshold for asking for more, not a cap: packets read in search of a picture may bring the
// queue above it.
constexpr int64_t SOUND_AHEAD_MS = 300;
constexpr int32_t UPDATE_STEP_LIMIT = 4096;  // decoding steps per update, so a broken file ends

std::string last_error;

void set_error(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    last_error = std::string(what) + ": " + text;
}

// One open file with its decoders.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // An index stays -1 unless its decoder was opened, so packets of a stream that cannot be
    // played match neither and are dropped.
    int video_index = -1;
    int audio_index = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* video_frame = nullptr;
    AVFrame* audio_frame = nullptr;
    std::deque<AVPacket*> video_packets;  // read while a picture was still waiting
    bool demux_done = false;
    // Set once the null packet that ends the input has been sent, so it is sent only once.
    bool video_flushed = false;
    bool video_done = false;
    bool audio_done = false;

    // The library's free functions accept null, so a half-built decoder can be destroyed at any
    // point; open_decoder relies on this for its early returns. The queued packets are owned here
    // and freed one by one.
    ~Decoder() {
        for (AVPacket* p : video_packets) av_packet_free(&p);
        av_packet_free(&packet);
        av_frame_free(&video_frame);
        av_frame_free(&audio_frame);
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

enum class MovieMode { stopped, playing };

struct Movie {
    std::string path;
    uint32_t mixer = 0;
    uint32_t stream = 0;
    std::unique_ptr<Decoder> decoder;
    MovieInfo info{};
    // Survives a return to the start, so the old picture stays available until the first new one
    // has been converted.
    std::vector<uint8_t> picture;
    bool picture_changed = false;
    bool pending = false;        // the decoder's video_frame holds the next picture
    int64_t pending_ms = 0;
    int64_t last_picture_ms = -1;
    MovieMode mode = MovieMode::stopped;
    // The position while stopped. While playing it is play_from_ms plus the time since
    // play_started instead.
    int64_t stopped_at_ms = 0;
    int64_t play_from_ms = 0;
    Clock::time_point play_started{};
};

// Owns the movies. Erasing an entry frees the decoder but not the mixer stream, which is only a
// number here, so drop_sound has to run first.
std::unordered_map<MovieHandle, std::unique_ptr<Movie>> table;
MovieHandle last_handle = 0;

Movie* find(MovieHandle h) {
    auto it = table.find(h);
    return it == table.end() ? nullptr : it->second.get();
}

AVCodecContext* open_codec(AVFormatContext* format, int index) {
    const AVCodecParameters* par = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    // The stream's parameters have to be in the context before it is opened, because the decoder
    // sets itself up from them.
    if (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

bool open_resampler(Decoder* d, int out_rate) {
    AVChannelLayout in_layout{};
    // Some files give only a channel count without saying which speakers are meant. The usual
    // layout for that count is assumed then, and mono when even the count is missing.
    if (d->audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || d->audio->ch_layout.nb_channels <= 0) {
        av_channel_layout_default(&in_layout, d->audio->ch_layout.nb_channels > 0
                                                  ? d->audio->ch_layout.nb_channels
                                                  : 1);
    } else if (av_channel_layout_copy(&in_layout, &d->audio->ch_layout) < 0) {
        return false;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = swr_alloc_set_opts2(&d->resampler, &stereo, AV_SAMPLE_FMT_S16, out_rate, &in_layout,
                                d->audio->sample_fmt, d->audio->sample_rate, 0, nullptr);
    // The resampler keeps its own copy of the layout, so this one is released whether or not the
    // set-up worked.
    av_channel_layout_uninit(&in_layout);
    return r >= 0 && swr_init(d->resampler) >= 0;
}

// Opens the file and its decoders; null (with the reason kept) when nothing in it can be played.
std::unique_ptr<Decoder> open_decoder(const std::string& path, int sound_rate) {
    auto d = std::make_unique<Decoder>();
    int r = avformat_open_input(&d->format, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        set_error("cannot open", r);
        return nullptr;
    }
    r = avformat_find_stream_info(d->format, nullptr);
    if (r < 0) {
        set_error("no stream information", r);
        return nullptr;
    }
    int v = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A cover picture of a sound file is no movie picture.
    if (v >= 0 && !(d->format->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        const AVCodecParameters* par = d->format->streams[v]->codecpar;
        // Checked before the codec is opened, so an oversized or empty picture leaves the movie
        // with its sound only.
        if (par->width > 0 && par->height > 0 && par->width <= PICTURE_SIDE_MAX &&
            par->height <= PICTURE_SIDE_MAX) {
            d->video = open_codec(d->format, v);
            if (d->video) d->video_index = v;
        }
    }
    // A mixer without a usable rate means no sound decoder at all; the pictures still play.
    if (sound_rate > 0) {
        int a = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (a >= 0) {
            d->audio = open_codec(d->format, a);
            if (d->audio && open_resampler(d.get(), sound_rate)) {
                d->audio_index = a;
            } else {
                // Freeing also sets the pointer to null, and a null audio is what marks the movie
                // as silent from here on.
                avcodec_free_context(&d->audio);
            }
        }
    }
    // Either one is enough: a sound file without pictures opens as a movie too.
    if (!d->video && !d->audio) {
        last_error = "no picture or sound that can be decoded";
        return nullptr;
    }
    d->packet = av_packet_alloc();
    d->video_frame = av_frame_alloc();
    d->audio_frame = av_frame_alloc();
    if (!d->packet || !d->video_frame || !d->audio_frame) {
        last_error = "out of memory";
        return nullptr;
    }
    // A missing stream counts as finished, so the decoding loop does not wait for it.
    d->video_done = !d->video;
    d->audio_done = !d->audio;
    return d;
}

int64_t length_of(const AVFormatContext* format, int video_index) {
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        // The container's duration is in units of 1 / AV_TIME_BASE second: 2500000 gives 2500 ms.
        return format->duration * 1000 / AV_TIME_BASE;
    }
    if (video_index >= 0) {
        const AVStream* s = format->streams[video_index];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
            // A stream counts in its own time base: 250 units of 1/25 second give 10000 ms.
            return int64_t(double(s->duration) * av_q2d(s->time_base) * 1000.0);
        }
    }
    // 0 means unknown; current_position then does not end the movie by itself.
    return 0;
}

int64_t frame_ms(Movie* m, const AVFrame* f) {
    const AVStream* s = m->decoder->format->streams[m->decoder->video_index];
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE) {
        // No time stamp: one frame period after the last picture.
        AVRational rate = av_guess_frame_rate(m->decoder->format, const_cast<AVStream*>(s), nullptr);
        // 25 pictures a second give 40 ms and 30000/1001 gives 33 ms, truncated. 40 ms also serves
        // when the rate is unknown.
        int64_t period = rate.num > 0 && rate.den > 0 ? int64_t(1000.0 * rate.den / rate.num) : 40;
        return m->last_picture_ms < 0 ? 0 : m->last_picture_ms + period;
    }
    // Streams need not begin at zero; taking off the start time lines the pictures up with a play
    // clock that does. With a time base of 1/25, stamp 110 and start 100 give 400 ms.
    if (s->start_time != AV_NOPTS_VALUE) ts -= s->start_time;
    return int64_t(double(ts) * av_q2d(s->time_base) * 1000.0);
}

void convert_picture(Movie* m) {
    Decoder* d = m->decoder.get();
    AVFrame* f = d->video_frame;
    const int w = m->info.width, h = m->info.height;
    // The scaler is reused while the source size and format stay the same and replaced when they
    // change. The target stays at the size found on opening, so a stream that changes size midway
    // still fills the picture callers were told about.
    d->scaler = sws_getCachedContext(d->scaler, f->width, f->height, AVPixelFormat(f->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Without a scaler the previous picture stays and is not reported as new.
    if (!d->scaler) return;
    m->picture.resize(size_t(w) * size_t(h) * 4);
    uint8_t* planes[1] = {m->picture.data()};
    int strides[1] = {w * 4};
    sws_scale(d->scaler, f->data, f->linesize, 0, f->height, planes, strides);
    m->picture_changed = true;
}

// Takes the next decoded picture into video_frame; false when none can come yet or any more.
bool receive_picture(Movie* m) {
    Decoder* d = m->decoder.get();
    // There is one slot for a decoded picture, and receiving into it would discard the one still
    // waiting.
    if (d->video_done || m->pending) return false;
    for (;;) {
        int r = avcodec_receive_frame(d->video, d->video_frame);
        if (r == 0) {
            m->pending = true;
            m->pending_ms = frame_ms(m, d->video_frame);
            return true;
        }
        if (r != AVERROR(EAGAIN)) {
            d->video_done = true;  // the end, or a decoder that cannot go on
            return false;
        }
        // Reached only when the decoder asks for input, so it has room for a packet now. The loop
        // then tries to receive again, since one packet need not yield a picture.
        if (!d->video_packets.empty()) {
            AVPacket* p = d->video_packets.front();
            d->video_packets.pop_front();
            avcodec_send_packet(d->video, p);
            av_packet_free(&p);
        } else if (d->demux_done && !d->video_flushed) {
            // The null packet makes the decoder give out the pictures it still holds back. It may
            // go in only after the last queued packet; once those pictures are out, receiving
            // reports the end and sets video_done.
            d->video_flushed = true;
            avcodec_send_packet(d->video, nullptr);
        } else {
            // More of the file is needed; decode_to reads it through demux_one and comes back.
            return false;
        }
    }
}

// Runs after each packet sent and empties the decoder, so that it can take the next packet.
void drain_sound(Movie* m) {
    Decoder* d = m->decoder.get();
    for (;;) {
        int r = avcodec_receive_frame(d->audio, d->audio_frame);
        if (r == AVERROR(EAGAIN)) return;
        if (r != 0) {
            d->audio_done = true;
            return;
        }
        // An upper bound in samples per channel that includes what the resampler still holds from
        // earlier frames.
        int room = swr_get_out_samples(d->resampler, d->audio_frame->nb_samples);
        if (room > 0) {
            // Two interleaved channels: room for 1024 samples needs 2048 values.
            std::vector<int16_t> out(size_t(room) * 2);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
            int n = swr_convert(d->resampler, planes, room,
                                const_cast<const uint8_t**>(d->audio_frame->extended_data),
                                d->audio_frame->nb_samples);
            // Without a stream, as before the first play, the sound is decoded and dropped.
            if (n > 0 && m->stream) platform_sound_stream_write(m->stream, out.data(), n);
        }
        av_frame_unref(d->audio_frame);
    }
}

// Reads one packet and hands it to its decoder; false at the end of the file.
bool demux_one(Movie* m) {
    Decoder* d = m->decoder.get();
    if (d->demux_done) return false;
    int r = av_read_frame(d->format, d->packet);
    // A read error ends the movie in the same way as the real end of the file.
    if (r < 0) {
        d->demux_done = true;
        if (d->audio && !d->audio_done) {
            // Sound is flushed right here, while the pictures still queued are flushed later by
            // receive_picture.
            avcodec_send_packet(d->audio, nullptr);
            drain_sound(m);
        }
        return false;
    }
    if (d->packet->stream_index == d->video_index && d->video) {
        // The shared packet is emptied and reused below, so the queue keeps its own reference to
        // the data.
        AVPacket* copy = av_packet_clone(d->packet);
        if (copy) d->video_packets.push_back(copy);
    } else if (d->packet->stream_index == d->audio_index && d->audio && !d->audio_done) {
        if (avcodec_send_packet(d->audio, d->packet) == 0) drain_sound(m);
    }
    av_packet_unref(d->packet);
    return true;
}

int64_t sound_queued_ms(const Movie* m) {
    if (!m->stream) return 0;
    int32_t rate = platform_sound_mixer_frequency(m->mixer);
    int64_t frames = platform_sound_stream_queued(m->stream);
    // 13230 frames at 44100 per second are 300 ms. An unknown rate counts as nothing queued.
    return rate > 0 && frames > 0 ? frames * 1000 / rate : 0;
}

void decode_to(Movie* m, int64_t position, bool with_sound) {
    Decoder* d = m->decoder.get();
    for (int32_t step = 0; step < UPDATE_STEP_LIMIT; ++step) {
        // Every picture that is due gets converted in turn, so a late update catches up and ends
        // on the newest. At position 100 with pictures at 40, 80 and 120, the first two are
        // converted and the third stays pending.
        if (m->pending && m->pending_ms <= position) {
            convert_picture(m);
            m->last_picture_ms = m->pending_ms;
            m->pending = false;
            av_frame_unref(d->video_frame);
            continue;
        }
        if (receive_picture(m)) continue;
        bool want_picture = !d->video_done && !m->pending;
        bool want_sound = with_sound && !d->audio_done && sound_queued_ms(m) < SOUND_AHEAD_MS;
        // The normal way out: a future picture is waiting, or none will come, and enough sound is
        // queued.
        if (!want_picture && !want_sound) return;
        // At the end of the file a wanted picture still comes: the next receive flushes.
        if (!demux_one(m) && !want_picture) return;
    }
}

void drop_sound(Movie* m) {
    if (m->stream) platform_sound_stream_release(m->stream);
    // Cleared so that the next play creates a new stream and nothing is written to the released
    // one.
    m->stream = 0;
}

int64_t current_position(Movie* m) {
    if (m->mode != MovieMode::playing) return m->stopped_at_ms;
    int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m->play_started).count();
    int64_t p = m->play_from_ms + elapsed;
    // Reaching the end stops the movie as a side effect, so merely asking for the position can
    // change the mode. Without a known length this does not happen.
    if (m->info.length_ms > 0 && p >= m->info.length_ms) {
        m->mode = MovieMode::stopped;
        m->stopped_at_ms = m->info.length_ms;
        return m->info.length_ms;
    }
    return p;
}

}  // namespace

MovieHandle platform_movie_open(const char* path, uint32_t sound_mixer) {
    if (!path || !*path) {
        last_error = "no file";
        return 0;
    }
    // Failures come back through platform_movie_last_error, not the library's own log.
    av_log_set_level(AV_LOG_FATAL);
    auto m = std::make_unique<Movie>();
    m->path = path;
    m->mixer = sound_mixer;
    m->decoder = open_decoder(m->path, platform_sound_mixer_frequency(sound_mixer));
    // open_decoder has already kept the reason for the failure.
    if (!m->decoder) return 0;
    if (m->decoder->video) {
        m->info.width = m->decoder->video->width;
        m->info.height = m->decoder->video->height;
    }
    m->info.start_ms = 0;
    m->info.length_ms = length_of(m->decoder->format, m->decoder->video_index);
    m->info.has_sound = m->decoder->audio != nullptr;
    // After the counter wraps it could meet 0, which stands for failure, or the handle of a movie
    // that is still open; both are passed over.
    do {
        if (++last_handle == 0) last_handle = 1;
    } while (table.count(last_handle));
    table[last_handle] = std::move(m);
    return last_handle;
}

void platform_movie_close(MovieHandle h) {
    Movie* m = find(h);
    if (!m) return;
    drop_sound(m);
    table.erase(h);
}

bool platform_movie_info(MovieHandle h, MovieInfo* info) {
    Movie* m = find(h);
    if (!m || !info) return false;
    *info = m->info;
    return true;
}

int32_t platform_movie_play(MovieHandle h) {
    Movie* m = find(h);
    if (!m) return 1;
    // Called for its side effect: a movie that has run past its end is marked as stopped before
    // the mode is tested.
    current_position(m);
    if (m->mode == MovieMode::playing) return 0;
    // At the end, play succeeds without doing anything; platform_movie_seek_start has to come
    // first.
    if (m->info.length_ms > 0 && m->stopped_at_ms >= m->info.length_ms) return 0;
    if (m->info.has_sound && !m->stream) m->stream = platform_sound_stream_create(m->mixer);
    m->mode = MovieMode::playing;
    // Play goes on from where the movie stopped: stopped at 2000, it stands at 2500 half a second
    // later.
    m->play_from_ms = m->stopped_at_ms;
    m->play_started = Clock::now();
    return 0;
}

int32_t platform_movie_seek_start(MovieHandle h) {
    Movie* m = find(h);
    if (!m) return 1;
    drop_sound(m);
    m->decoder.reset();
    m->decoder = open_decoder(m->path, platform_sound_mixer_frequency(m->mixer));
    m->mode = MovieMode::stopped;
    m->stopped_at_ms = 0;
    // The waiting picture belonged to the old decoder's frame, which is gone, so the flag must not
    // outlive it.
    m->pending = false;
    m->last_picture_ms = -1;
    if (!m->decoder) {
        // The file went away: nothing more to show or hear.
        table.erase(h);
        // The entry has been erased, so the handle is unknown to later calls and m must not be
        // used any more.
        return 1;
    }
    return 0;
}

int32_t platform_movie_stop(MovieHandle h) {
    Movie* m = find(h);
    if (!m) return 1;
    // Has to be read before the mode changes, because a stopped movie reports its old
    // stopped_at_ms.
    m->stopped_at_ms = current_position(m);
    m->mode = MovieMode::stopped;
    drop_sound(m);
    return 0;
}

int64_t platform_movie_position_ms(MovieHandle h) {
    Movie* m = find(h);
    return m ? current_position(m) : 0;
}

bool platform_movie_update(MovieHandle h, const uint8_t** rgba, int32_t* width, int32_t* height) {
    Movie* m = find(h);
    if (!m) return false;
    int64_t position = current_position(m);
    // Pictures are decoded while stopped too, so a picture due at 0 can be shown before play.
    // Sound is requested only while playing with a stream.
    decode_to(m, position, m->mode == MovieMode::playing && m->stream != 0);
    bool changed = m->picture_changed;
    // Each change is reported once. Later calls return false but still hand out the last picture.
    m->picture_changed = false;
    bool have = !m->picture.empty();
    // Points into the movie's own buffer, which a later update overwrites and closing frees.
    if (rgba) *rgba = have ? m->picture.data() : nullptr;
    if (width) *width = have ? m->info.width : 0;
    if (height) *height = have ? m->info.height : 0;
    return changed && have;
}

// The text stays from the last failure, since a success does not clear it, and the pointer holds
// only until the next failure replaces it.
const char* platform_movie_last_error() { return last_error.c_str(); }
