// The OpenAL side of the sound device. The wave-file output uses OpenAL Soft's loopback device, which
// mixes only when asked: it needs no configuration and keeps every source in step with the engine's
// clock (a fast-clock test hears a minute of race in a second of wall time). The null output opens no
// OpenAL at all: its voices only keep time.
#include "engine/audio/audio_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <SDL.h>

#include "engine/audio/al_common.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/voices.h"
#include "engine/audio/wav_file.h"
#include "engine/core/log.h"

namespace engine {
namespace {

constexpr size_t ChunkFrames = 1024;     // loopback frames mixed per call
constexpr double MaxMixPerFrame = 10.0;  // s; a stalled frame does not mix a minute at once
constexpr double FlushEvery = 2.0;       // s of recorded sound between header patches
constexpr int OutputChannels = 2;

const char* OutputName(AudioOutput o) {
    switch (o) {
        case AudioOutput::Speakers:
            return "speakers";
        case AudioOutput::WaveFile:
            return "wave file";
        default:
            return "null";
    }
}

AudioConfig& DefaultConfigStore() {
    static AudioConfig config;
    return config;
}

// One pending config for Open(): Engine::Get makes services as T(Engine&).
const AudioConfig*& PendingConfig() {
    static const AudioConfig* pending = nullptr;
    return pending;
}

// A run shows a window when SDL's video runs on a real display driver; headless runs never start it,
// and offscreen ones use a driver without a screen.
bool WindowShown() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

AudioOutput Resolve(AudioConfig& c) {
    if (c.output != AudioOutput::Auto) return c.output;
    if (const char* wav = std::getenv("KARVELO_AUDIO_WAV"); wav && *wav) {
        c.wavePath = wav;
        return AudioOutput::WaveFile;
    }
    return WindowShown() ? AudioOutput::Speakers : AudioOutput::Null;
}

}  // namespace

struct AudioDevice::Impl {
    AudioConfig config;
    AudioOutput output = AudioOutput::Null;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;  // set for the loopback outputs
    WavWriter wav;
    std::vector<float> mix = std::vector<float>(ChunkFrames * OutputChannels);
    std::vector<int16_t> convert;
    std::unordered_map<uint64_t, ALuint> buffers;  // clip id -> this device's copy
    std::unique_ptr<detail::Voices> voices;        // none when OpenAL gave no context
    detail::NullVoices* nullVoices = nullptr;      // voices, when they are the null output's
    double owedFrames = 0;
    uint64_t framesMixed = 0;
    uint64_t lastFlushFrame = 0;
    bool floatBuffers = false;
    int warned = 0;

    bool OpenSpeakers(const std::vector<ALCint>& attrs) {
        device = alcOpenDevice(nullptr);
        if (!device) return false;
        context = alcCreateContext(device, attrs.data());
        if (!context) {
            alcCloseDevice(device);
            device = nullptr;
            return false;
        }
        return true;
    }

    bool OpenLoopback(std::vector<ALCint> attrs, int rate) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            Log::Error("AUDIO|this OpenAL has no loopback device; all sound is off");
            return false;
        }
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        if (!open || !render || !supported) {
            Log::Error("AUDIO|the loopback device's functions are missing; all sound is off");
            render = nullptr;
            return false;
        }
        device = open(nullptr);
        if (!device || !supported(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            Log::Error("AUDIO|the loopback device cannot mix stereo float at {} Hz; all sound is off", rate);
            if (device) alcCloseDevice(device);
            device = nullptr;
            render = nullptr;
            return false;
        }
        attrs.insert(attrs.begin(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT, ALC_FREQUENCY, rate});
        context = alcCreateContext(device, attrs.data());
        if (!context) {
            Log::Error("AUDIO|the loopback device gave no context; all sound is off");
            alcCloseDevice(device);
            device = nullptr;
            render = nullptr;
            return false;
        }
        return true;
    }

    void Open(const AudioConfig& c) {
        config = c;
        if (config.sampleRate < 8000 || config.sampleRate > 192000) {
            Log::Warn("AUDIO|sample rate {} Hz is outside 8000..192000; using 44100", config.sampleRate);
            config.sampleRate = 44100;
        }
        output = config.output = Resolve(config);
        // Room for every car's engine and effects with their overlapping one-shots (21 cars use about
        // a hundred); each source is a voice of some 33 kB made with the context, so not the 256 the
        // library would make. No HRTF (phones play on speakers as often as on headphones) and no
        // limiter, so what a recording holds is what the sources made.
        std::vector<ALCint> attrs = {
            ALC_MONO_SOURCES, 144, ALC_STEREO_SOURCES, 16, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT,
            ALC_FALSE,        0};
        if (output == AudioOutput::Speakers && !OpenSpeakers(attrs)) {
            Log::Warn("AUDIO|no sound device could be opened; playing silently");
            output = AudioOutput::Null;
        }
        if (output == AudioOutput::WaveFile) {
            std::string error;
            if (!wav.Open(config.wavePath, config.sampleRate, OutputChannels, WavEncoding::Float32, error)) {
                Log::Warn("AUDIO|cannot record the mix ({}); playing silently", error);
                output = AudioOutput::Null;
            }
        }
        // Nobody hears the null output, so nothing is mixed for it: its voices keep only their clocks,
        // which is all the game reads back (what plays, where in its clip).
        if (output == AudioOutput::Null) {
            auto bank = std::make_unique<detail::NullVoices>();
            nullVoices = bank.get();
            voices = std::move(bank);
            Log::Info("AUDIO|null output: nothing mixed");
            return;
        }
        if (output != AudioOutput::Speakers && !OpenLoopback(attrs, config.sampleRate)) return;
        alcMakeContextCurrent(context);
        alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
        alDopplerFactor(0);  // no doppler: the engine does not track velocities
        floatBuffers = alIsExtensionPresent("AL_EXT_FLOAT32");
        Log::Info("AUDIO|{} output, {} Hz", OutputName(output), config.sampleRate);
    }

    void Close() {
        if (context) {
            alcMakeContextCurrent(context);
            for (auto& [id, buf] : buffers) alDeleteBuffers(1, &buf);
            buffers.clear();
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            context = nullptr;
        }
        if (device) alcCloseDevice(device);
        device = nullptr;
        wav.Close();
    }
};

AudioDevice::AudioDevice(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    impl_->Open(PendingConfig() ? *PendingConfig() : DefaultConfigStore());
    if (impl_->context) impl_->voices = detail::MakeAlVoices(*this);
    sources_.reserve(256);
    engine_.Hooks().lateFrame.push_back([this] { LateFrame(); });
}

AudioDevice::~AudioDevice() {
    // Nodes go before services, so every source has unregistered by now.
    impl_->Close();
}

void AudioDevice::SetDefaultConfig(AudioConfig config) {
    DefaultConfigStore() = std::move(config);
}
const AudioConfig& AudioDevice::DefaultConfig() {
    return DefaultConfigStore();
}

AudioDevice& AudioDevice::Open(Engine& engine, AudioConfig config) {
    if (AudioDevice* d = engine.Find<AudioDevice>()) {
        Log::Warn("AUDIO|the sound device is open already ({} output); keeping it", OutputName(d->Output()));
        return *d;
    }
    PendingConfig() = &config;
    AudioDevice& d = engine.Get<AudioDevice>();
    PendingConfig() = nullptr;
    return d;
}

AudioOutput AudioDevice::Output() const {
    return impl_->output;
}
bool AudioDevice::Ready() const {
    return impl_->voices != nullptr;
}

detail::Voices* AudioDevice::VoiceBank() {
    return impl_->voices.get();
}
int AudioDevice::SampleRate() const {
    return impl_->config.sampleRate;
}
uint64_t AudioDevice::FramesMixed() const {
    return impl_->framesMixed;
}

void AudioDevice::Flush() {
    impl_->wav.Flush();
    impl_->lastFlushFrame = impl_->framesMixed;
}

bool AudioDevice::MakeCurrent() {
    if (impl_->nullVoices) return true;  // no OpenAL to talk to
    if (!impl_->context) return false;
    if (alcGetCurrentContext() != impl_->context) alcMakeContextCurrent(impl_->context);
    return true;
}

void AudioDevice::WarnOnce(Trouble kind, const std::string& line) {
    if (impl_->warned & int(kind)) return;
    impl_->warned |= int(kind);
    Log::Warn("{}", line);
}

void AudioDevice::Register(AudioSource* source) {
    sources_.push_back(source);
}

void AudioDevice::Unregister(AudioSource* source) {
    std::erase(sources_, source);
}

void AudioDevice::Release(const AudioClip& clip) {
    if (!clip || !impl_ || !impl_->context || !MakeCurrent()) return;
    auto it = impl_->buffers.find(clip.Id());
    if (it == impl_->buffers.end()) return;
    alGetError();
    alDeleteBuffers(1, &it->second);
    if (alGetError() == AL_NO_ERROR) impl_->buffers.erase(it);
}

uint32_t AudioDevice::BufferFor(const AudioClip& clip) {
    if (!clip || !impl_->context || !MakeCurrent()) return 0;
    if (auto it = impl_->buffers.find(clip.Id()); it != impl_->buffers.end()) return it->second;
    const AudioClip::Data& d = *clip.d_;
    const bool stereo = d.channels == 2;
    ALenum format;
    const void* data;
    size_t bytes;
    if (!d.pcm16.empty()) {
        format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        data = d.pcm16.data();
        bytes = d.pcm16.size() * sizeof(int16_t);
    } else if (impl_->floatBuffers) {
        format = stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
        data = d.samples.data();
        bytes = d.samples.size() * sizeof(float);
    } else {
        impl_->convert.resize(d.samples.size());
        for (size_t i = 0; i < d.samples.size(); ++i)
            impl_->convert[i] = int16_t(std::lrint(std::clamp(d.samples[i], -1.0f, 1.0f) * 32767.0f));
        format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        data = impl_->convert.data();
        bytes = impl_->convert.size() * sizeof(int16_t);
    }
    alGetError();
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    if (alGetError() != AL_NO_ERROR) {
        WarnOnce(Trouble::Buffer, "AUDIO|cannot make a sound buffer for \"" + d.name + "\"; it stays silent");
        return 0;
    }
    alBufferData(buf, format, data, ALsizei(bytes), d.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        WarnOnce(Trouble::Format, "AUDIO|OpenAL refused the samples of \"" + d.name + "\"; it stays silent");
        return 0;
    }
    impl_->buffers.emplace(clip.Id(), buf);
    return buf;
}

void AudioDevice::FollowCamera() {
    Node* cam = camera_.Get();
    if (cam && (cam->Destroying() || !cam->ActiveInHierarchy() || cam->Tag() != "MainCamera")) {
        camera_.Reset();
        cam = nullptr;
    }
    // The search walks the scenes, so with no camera it runs twice a second, not every frame.
    if (!cam && engine_.time.realTime >= nextCameraSearch_) {
        cam = engine_.FindWithTag("MainCamera");
        camera_ = cam;
        nextCameraSearch_ = engine_.time.realTime + 0.5;
    }
    if (!cam) return;
    ALfloat pos[3], orient[6];
    al::ToAl(cam->Position(), pos);
    al::ToAl(cam->Forward(), orient);
    al::ToAl(cam->Up(), orient + 3);
    alListenerfv(AL_POSITION, pos);
    alListenerfv(AL_ORIENTATION, orient);
}

void AudioDevice::LateFrame() {
    if (!MakeCurrent()) return;
    if (impl_->nullVoices) {
        // Unheard: no listener and no volume to apply, only the sources' own logic and clocks.
        listenerPaused_ = engine_.gameAudioPaused;
        for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->Sync(listenerPaused_);
        Mix(std::min<double>(engine_.time.realDelta, MaxMixPerFrame));
        return;
    }
    FollowCamera();
    float master = engine_.quality.masterVolume;
    if (!std::isfinite(master)) master = 1;
    master = std::clamp(master, 0.0f, 1.0f);
    if (master != appliedMaster_) {
        alListenerf(AL_GAIN, master);
        appliedMaster_ = master;
    }
    listenerPaused_ = engine_.gameAudioPaused;
    for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->Sync(listenerPaused_);
    Mix(std::min<double>(engine_.time.realDelta, MaxMixPerFrame));
}

void AudioDevice::Mix(double seconds) {
    Impl& m = *impl_;
    if (m.nullVoices) {
        m.nullVoices->Advance(seconds);
        return;
    }
    if (!m.render || !MakeCurrent() || !(seconds > 0)) return;
    m.owedFrames += seconds * m.config.sampleRate;
    auto frames = uint64_t(m.owedFrames);
    m.owedFrames -= double(frames);
    while (frames > 0) {
        size_t n = size_t(std::min<uint64_t>(frames, ChunkFrames));
        m.render(m.device, m.mix.data(), ALCsizei(n));
        if (m.wav.IsOpen() && !m.wav.Write(m.mix.data(), n))
            WarnOnce(Trouble::Write, "AUDIO|the mix could not all be written to " + m.config.wavePath);
        frames -= n;
        m.framesMixed += n;
    }
    if (m.wav.IsOpen() && m.framesMixed - m.lastFlushFrame >= uint64_t(FlushEvery * m.config.sampleRate))
        Flush();
}

}  // namespace engine
