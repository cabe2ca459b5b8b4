#pragma once

// A stream's state on the decoding thread and the front end that turns its audio into the frames its decoders
// hear; for PocketsphinxModel's own files only.

#include "platform/linux/DecoderTurns.h"
#include "platform/linux/PocketsphinxModel.h"

#include <pocketsphinx.h>
#include <samplerate.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace platform::linux_ {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int decoderRate = 16000;
// Samples the front end is given at a time: one frame shift, so that an utterance ends at the frame where its
// silence is judged, whatever the size of the buffers the audio came in.
constexpr size_t frameShiftSamples = 160;
// Frames the front end may give back for one frame shift: the frames kept from before the speech began come out
// together when it begins.
constexpr int framesPerCall = 64;
} // namespace

struct PocketsphinxModel::Stream::State {
    // Guarded by Core::mutex.
    std::vector<float> pending;
    int channels = 0;
    int rate = 0;
    bool started = false;
    bool ended = false;
    bool cancelled = false;
    Clock::time_point lastAudio = Clock::now();

    // Held while a listener runs; cancel() takes it to silence the stream, so no call begins after it returns.
    std::recursive_mutex delivery;
    bool silenced = false;

    // Set at start, then read by the decoding thread only.
    Listener listener;
    Decoding decoding;

    // The decoding thread's own.
    std::vector<float> work;
    std::vector<float> mono;
    std::vector<float> resampled;
    std::vector<int16> pcm;
    SRC_STATE* converter = nullptr;
    fe_t* frontEnd = nullptr;
    std::vector<mfcc_t> frame;
    bool inSpeech = false;
    bool audioEnded = false;
    // Where long speech without a pause ends an utterance.
    LongSpeechCut cut;
    // Samples its front end has taken, which place its utterances in its audio.
    size_t samplesHeard = 0;
    // Its utterances, and its place in the decoders' turns once it has joined them.
    DecoderTurns::Side side;
    bool joined = false;

    ~State() {
        if (converter)
            src_delete(converter);
        if (frontEnd)
            fe_free(frontEnd);
    }

    template <typename Call> void deliver(Call&& call) {
        std::lock_guard guard(delivery);
        if (!silenced)
            call();
    }
};

// What the decoding thread does to a stream's audio before the decoders hear it.
struct PocketsphinxModel::FrontEnd {
    // The converter a stream's audio is brought to the decoder's rate with. Over the 48 recordings of real voices as
    // the desktop's microphone gives them (44.1 kHz), the best of the library's converters leaves fewer words wrong
    // than its medium one in voice notes and meeting sides: 31.6 % against 32.8 % (compressed audio 47.1 against
    // 49.7 %, read books, accents and studio readers better or the same). It takes 2.5 % of a processor for 44.1 kHz
    // audio against 0.7 %, which those streams spend while they are recorded. A finished file is converted while
    // its reader waits: the best converter would leave fewer words wrong there too (the recordings at 44.1 kHz 32.5
    // against 33.1 %, at 48 kHz 31.9 against 33.0 %) but decode it in 0.31 times its length against 0.28, so it
    // keeps the medium one; so does a dictation, which leaves more wrong with the best (34.9 against 33.1 %:
    // compressed audio 57.7 against 52.4 %, read books 21.5 against 19.3 %).
    static int converterQuality(const DecoderTurns::Side& side) {
        return DecoderTurns::decodedAgain(side) ? SRC_SINC_BEST_QUALITY : SRC_SINC_MEDIUM_QUALITY;
    }

    // Mixes the taken audio down, converts it to the decoder's rate and appends it to the stream's samples.
    static void convert(Stream::State& s, int channels, int rate, bool ended) {
        const size_t frames = channels > 0 ? s.work.size() / size_t(channels) : 0;
        s.mono.resize(frames);
        for (size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += s.work[f * size_t(channels) + size_t(c)];
            s.mono[f] = sum / float(channels);
        }
        const float* out = s.mono.data();
        size_t outFrames = frames;
        if (rate != decoderRate && rate > 0) {
            if (!s.converter) {
                int error = 0;
                s.converter = src_new(converterQuality(s.side), 1, &error);
            }
            if (!s.converter)
                return;
            const double ratio = double(decoderRate) / double(rate);
            s.resampled.resize(size_t(std::ceil(double(frames) * ratio)) + 256);
            SRC_DATA data{};
            data.src_ratio = ratio;
            size_t used = 0;
            outFrames = 0;
            // The converter may keep input back; ending the input flushes what it holds.
            for (;;) {
                data.data_in = s.mono.data() + used;
                data.input_frames = long(frames - used);
                data.data_out = s.resampled.data() + outFrames;
                data.output_frames = long(s.resampled.size() - outFrames);
                data.end_of_input = ended ? 1 : 0;
                if (src_process(s.converter, &data) != 0)
                    break;
                used += size_t(data.input_frames_used);
                outFrames += size_t(data.output_frames_gen);
                if (outFrames == s.resampled.size())
                    s.resampled.resize(s.resampled.size() * 2);
                else if (used >= frames && (!ended || data.output_frames_gen == 0))
                    break;
            }
            out = s.resampled.data();
        }
        const size_t start = s.pcm.size();
        s.pcm.resize(start + outFrames);
        for (size_t i = 0; i < outFrames; ++i)
            s.pcm[start + i] = int16(std::lrint(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    }

    static void addFrames(Stream::State& s, int count) {
        if (count <= 0)
            return;
        const int ceps = fe_get_output_size(s.frontEnd);
        // The frames given back as speech begins are the last ones heard (those kept from before it).
        const size_t heardFrames = s.samplesHeard / frameShiftSamples;
        const size_t first = heardFrames - std::min(heardFrames, size_t(count));
        const bool cutLong = DecoderTurns::decodedAgain(s.side);
        for (int i = 0; i < count; ++i) {
            if (s.side.utterances.empty() || s.side.utterances.back().complete) {
                s.side.utterances.emplace_back();
                s.side.utterances.back().ceps = ceps;
                s.side.utterances.back().firstFrame = first + size_t(i);
                s.cut.reset();
            }
            SpokenUtterance& u = s.side.utterances.back();
            const auto frame = s.frame.begin() + ptrdiff_t(i) * ceps;
            u.frames.insert(u.frames.end(), frame, frame + ceps);
            if (cutLong && s.cut.heard(*frame))
                u.complete = true;
        }
    }

    static void closeUtterance(Stream::State& s) {
        if (!s.side.utterances.empty())
            s.side.utterances.back().complete = true;
    }

    // Runs the stream's new samples through its own front end, which keeps the speech and cuts it into utterances.
    static void listen(Stream::State& s, bool ended, void* configuration) {
        if (!s.frontEnd) {
            // (Front ends are made on the decoding thread only.)
            s.frontEnd = fe_init_auto_r(static_cast<cmd_ln_t*>(configuration));
            if (!s.frontEnd)
                return;
            fe_start_stream(s.frontEnd);
            fe_start_utt(s.frontEnd);
            s.frame.resize(size_t(framesPerCall) * size_t(fe_get_output_size(s.frontEnd)));
        }
        const size_t ceps = size_t(fe_get_output_size(s.frontEnd));
        mfcc_t* rows[framesPerCall];
        for (int i = 0; i < framesPerCall; ++i)
            rows[i] = s.frame.data() + size_t(i) * ceps;
        const int16* samples = s.pcm.data();
        size_t left = s.pcm.size();
        while (left > 0) {
            size_t chunk = std::min(left, frameShiftSamples);
            const size_t given = chunk;
            int32 count = framesPerCall;
            fe_process_frames(s.frontEnd, &samples, &chunk, rows, &count, nullptr);
            s.samplesHeard += given - chunk;
            addFrames(s, count);
            const bool speech = fe_get_vad_state(s.frontEnd) != 0;
            if (s.inSpeech && !speech)
                closeUtterance(s);
            s.inSpeech = speech;
            left -= given - chunk;
            if (chunk == given && count == 0)
                break;
        }
        // Fewer samples than a frame wait in the front end itself.
        s.pcm.clear();
        if (ended && !s.audioEnded) {
            int32 count = 0;
            fe_end_utt(s.frontEnd, s.frame.data(), &count);
            if (s.inSpeech)
                addFrames(s, count);
            closeUtterance(s);
            s.audioEnded = true;
            s.side.ended = true;
        }
    }
};

} // namespace platform::linux_
