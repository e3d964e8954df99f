// Clip construction and the clip asset loader.
#include "engine/audio/audio_clip.h"

#include <atomic>
#include <cmath>

#include "engine/audio/wav_file.h"
#include "engine/core/log.h"
#include "engine/platform/assets.h"

namespace engine {
namespace {

// Ids start at 1 because Id() returns 0 for an empty handle, so 0 can mean "no clip" to whoever
// keys by id.
std::atomic<uint64_t> gNextId{1};

bool FormatOk(const std::string& name, size_t count, int sampleRate, int channels) {
    if (channels < 1 || channels > 2) {
        Log::Warn("AUDIO|clip \"{}\": {} channels; only mono and stereo clips play", name, channels);
        return false;
    }
    if (sampleRate < 1000 || sampleRate > 192000) {
        Log::Warn("AUDIO|clip \"{}\": sample rate {} Hz is outside 1000..192000", name, sampleRate);
        return false;
    }
    // At least one whole frame is needed: a single sample passes as mono but is refused as stereo.
    // The cast is sound because the channel count was checked first.
    if (count < size_t(channels)) {
        Log::Warn("AUDIO|clip \"{}\" has no samples", name);
        return false;
    }
    return true;
}

}  // namespace

AudioClip AudioClip::Create(std::string name, std::span<const float> samples, int sampleRate, int channels) {
    if (!FormatOk(name, samples.size(), sampleRate, channels)) return {};
    auto d = std::make_shared<Data>();
    d->id = gNextId.fetch_add(1);
    d->sampleRate = sampleRate;
    d->channels = channels;
    // Integer division drops a trailing partial frame: 7 stereo samples give 3 frames, and the
    // next line copies only 6 of them.
    d->frames = samples.size() / size_t(channels);
    d->samples.assign(samples.begin(), samples.begin() + std::ptrdiff_t(d->frames * size_t(channels)));
    size_t bad = 0;
    for (float& s : d->samples)
        if (!std::isfinite(s)) {
            s = 0;
            ++bad;
        }
    if (bad) Log::Warn("AUDIO|clip \"{}\": {} samples were not numbers; they play as silence", name, bad);
    d->name = std::move(name);
    AudioClip c;
    c.d_ = std::move(d);
    return c;
}

// Takes the vector by value and moves it in, so a loaded file is not copied again. The float
// vector stays empty, which is how Sample() tells the two storages apart.
AudioClip AudioClip::FromPcm16(std::string name, std::vector<int16_t> samples, int sampleRate, int channels) {
    if (!FormatOk(name, samples.size(), sampleRate, channels)) return {};
    auto d = std::make_shared<Data>();
    d->id = gNextId.fetch_add(1);
    d->sampleRate = sampleRate;
    d->channels = channels;
    d->frames = samples.size() / size_t(channels);
    samples.resize(d->frames * size_t(channels));
    d->pcm16 = std::move(samples);
    d->name = std::move(name);
    AudioClip c;
    c.d_ = std::move(d);
    return c;
}

// Returns a reference, so an empty handle needs a string that outlives the call.
const std::string& AudioClip::Name() const {
    static const std::string none;
    return d_ ? d_->name : none;
}
int AudioClip::SampleRate() const {
    return d_ ? d_->sampleRate : 0;
}
int AudioClip::Channels() const {
    return d_ ? d_->channels : 0;
}
size_t AudioClip::Frames() const {
    return d_ ? d_->frames : 0;
}
float AudioClip::Length() const {
    // FormatOk keeps the rate at 1000 or more, so a live clip never divides by zero; 66150 frames
    // at 44100 Hz give 1.5 s.
    return d_ ? float(double(d_->frames) / d_->sampleRate) : 0.0f;
}
uint64_t AudioClip::Id() const {
    return d_ ? d_->id : 0;
}

float AudioClip::Sample(size_t frame, int channel) const {
    if (!d_ || frame >= d_->frames || channel < 0 || channel >= d_->channels) return 0;
    // Channels are interleaved: frame 3, channel 1 of a stereo clip is sample 7.
    size_t i = frame * size_t(d_->channels) + size_t(channel);
    // Dividing by 32768 maps -32768 to exactly -1 and 16384 to 0.5; the largest positive value
    // lands just under 1.
    return d_->samples.empty() ? float(d_->pcm16[i]) / 32768.0f : d_->samples[i];
}

AudioClip LoadClip(std::string_view name) {
    const std::string path = Assets::Path(name, ".wav");
    WavData wav;
    std::string error;
    if (!ReadWav(path, wav, error, /*keepPcm16=*/true)) {
        Log::Warn("AUDIO|no clip \"{}\" ({}); it stays silent", name, error);
        return {};
    }
    if (wav.channels > 2) {
        Log::Warn("AUDIO|clip \"{}\" has {} channels; only mono and stereo clips play", name, wav.channels);
        return {};
    }
    // A file that yielded no 16-bit data goes through Create() as floats, which also refuses it if
    // there are no samples at all.
    if (!wav.pcm16.empty())
        return AudioClip::FromPcm16(std::string(name), std::move(wav.pcm16), wav.sampleRate, wav.channels);
    return AudioClip::Create(std::string(name), wav.samples, wav.sampleRate, wav.channels);
}

}  // namespace engine
