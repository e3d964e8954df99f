// RIFF WAVE reading and writing: the wave output records the mix with it, clips load with it, and the
// build-time music tool writes the menu track with it. It never logs (the tool links this file alone);
// callers log the error text it hands back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {

enum class WavEncoding { Pcm16, Float32 };

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    // Interleaved. A 16-bit file read with keepPcm16 fills pcm16 and leaves samples empty.
    std::vector<float> samples;
    std::vector<int16_t> pcm16;

    size_t Frames() const {
        if (channels <= 0) return 0;
        return (samples.empty() ? pcm16.size() : samples.size()) / size_t(channels);
    }
};

// Reads 8, 16, 24 and 32-bit integer and 32 and 64-bit float files, plain or extensible. On failure
// returns false with the reason in error. keepPcm16 keeps 16-bit data as it is (half the memory).
bool ReadWav(const std::string& path, WavData& out, std::string& error, bool keepPcm16 = false);

// Streams interleaved float frames into a file. The header is patched on Flush and Close, so a file
// flushed now and then stays readable even if the program dies.
class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, int sampleRate, int channels, WavEncoding encoding,
              std::string& error);
    // Samples outside -1..1 are clipped in 16-bit files and kept in float files.
    bool Write(const float* interleaved, size_t frames);
    void Flush();
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    uint64_t FramesWritten() const { return frames_; }

  private:
    void PatchHeader();

    std::FILE* file_ = nullptr;
    int channels_ = 0;
    WavEncoding encoding_ = WavEncoding::Float32;
    uint64_t frames_ = 0;
    std::vector<int16_t> scratch_;  // reused for 16-bit conversion
};

bool WriteWav(const std::string& path, int sampleRate, int channels, WavEncoding encoding,
              const std::vector<float>& interleaved, std::string& error);

}  // namespace engine
