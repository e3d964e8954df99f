// RIFF WAVE files, little-endian throughout (as every target of the game is).
#include "engine/audio/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {
namespace {

// Reads WAV files into memory and writes them piece by piece. The reader walks the chunks until it
// meets the sample data, which must come after the format chunk, then checks the format and
// decodes all the samples at once. The writer puts out a header with zero lengths, appends samples
// while counting frames, and goes back to fill in the lengths on each flush and on closing. Both
// sides build their header numbers byte by byte through the same few helpers.
constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;

uint16_t U16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would overflow
// when shifted by 24.
uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Closes the file on every way out of ReadWav, including the many error returns.
struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

// NaN has to go first, since clamp lets it through and lrint has no defined result for it. Scaling
// by 32767 keeps both ends in range: 1 gives 32767 and -1 gives -32767.
int16_t ToPcm16(float v) {
    if (!(v == v)) return 0;  // NaN
    v = std::clamp(v, -1.0f, 1.0f);
    return int16_t(std::lrint(v * 32767.0f));
}

}  // namespace

// The output is reset first and filled only after the last check that can fail, so a false return
// leaves it at its defaults with the reason in error.
bool ReadWav(const std::string& path, WavData& out, std::string& error, bool keepPcm16) {
    out = WavData{};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    FileCloser closer{f};
    unsigned char head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFmt = false;
    // Each turn reads one chunk header of a four-letter id and a size. The loop ends only by
    // returning, at the data chunk or on an error.
    for (;;) {
        unsigned char ch[8];
        if (std::fread(ch, 1, 8, f) != 8) {
            error = path + " has no data chunk";
            return false;
        }
        uint32_t size = U32(ch + 4);
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 16, and 64 is the size of the buffer that
            // takes the chunk.
            if (size < 16 || size > 64) {
                error = path + " has a malformed format chunk";
                return false;
            }
            unsigned char fmt[64];
            if (std::fread(fmt, 1, size, f) != size) {
                error = path + " is cut short in its format chunk";
                return false;
            }
            format = U16(fmt);
            channels = U16(fmt + 2);
            rate = U32(fmt + 4);
            blockAlign = U16(fmt + 12);
            bits = U16(fmt + 14);
            // The extensible format keeps its real code in the first two bytes of the GUID at
            // offset 24, hence the 26. A shorter chunk keeps the extensible code and is turned
            // down as unsupported later.
            if (format == FormatExtensible && size >= 26) format = U16(fmt + 24);  // sub-format GUID
            haveFmt = true;
            // Chunks are padded to an even length, and the pad byte isn't counted in the size:
            // after 17 bytes, one more is skipped.
            if (size & 1) std::fseek(f, 1, SEEK_CUR);
            continue;
        }
        if (std::memcmp(ch, "data", 4) != 0) {
            if (std::fseek(f, long(size) + long(size & 1), SEEK_CUR) != 0) {
                error = path + " is cut short";
                return false;
            }
            continue;
        }
        if (!haveFmt) {
            error = path + " has its data before its format";
            return false;
        }
        bool intFormat = format == FormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        bool floatFormat = format == FormatFloat && (bits == 32 || bits == 64);
        if (!intFormat && !floatFormat) {
            error =
                path + ": unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits);
            return false;
        }
        // Decoding steps by bits / 8 per sample, so frames must be tightly packed: 24-bit stereo
        // needs a block of 6. This check also keeps the division by blockAlign below from being by
        // zero.
        if (channels < 1 || channels > 8 || rate < 1 || rate > 768000 ||
            blockAlign != channels * (bits / 8)) {
            error = path + ": implausible channels, rate or block size";
            return false;
        }
        // A streaming writer that died leaves a zero or oversized length: take what is there.
        long here = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        long end = std::ftell(f);
        std::fseek(f, here, SEEK_SET);
        uint64_t avail = end > here ? uint64_t(end - here) : 0;
        uint64_t bytes = (size == 0 || size > avail) ? avail : size;
        // A partial last frame is dropped: 100 bytes in blocks of 6 give 16 frames, and 96 bytes
        // are read.
        size_t frames = size_t(bytes / blockAlign);
        std::vector<unsigned char> raw(frames * blockAlign);
        if (!raw.empty() && std::fread(raw.data(), 1, raw.size(), f) != raw.size()) {
            error = path + " could not be read";
            return false;
        }
        out.sampleRate = int(rate);
        out.channels = int(channels);
        const size_t n = frames * channels;
        const unsigned char* p = raw.data();
        // Only 16-bit integer files take this way out. Others are converted to float even when
        // keepPcm16 is set, so the caller has to look at which of the two vectors was filled.
        if (intFormat && bits == 16 && keepPcm16) {
            out.pcm16.resize(n);
            for (size_t i = 0; i < n; ++i) out.pcm16[i] = int16_t(U16(p + 2 * i));
            return true;
        }
        out.samples.resize(n);
        for (size_t i = 0; i < n; ++i) {
            float v = 0;
            if (floatFormat && bits == 32) {
                uint32_t u = U32(p + 4 * i);
                std::memcpy(&v, &u, 4);
            } else if (floatFormat) {
                uint64_t u = uint64_t(U32(p + 8 * i)) | (uint64_t(U32(p + 8 * i + 4)) << 32);
                double d;
                std::memcpy(&d, &u, 8);
                v = float(d);
            } else if (bits == 8) {
                // 8-bit samples are unsigned with silence at 128: 0 becomes -1 and 255 about
                // 0.992.
                v = (float(p[i]) - 128.0f) / 128.0f;
            } else if (bits == 16) {
                v = float(int16_t(U16(p + 2 * i))) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes go into the top of the word so that the shift back down carries
                // the sign: FF FF FF becomes FFFFFF00, then -1.
                int32_t s = int32_t(uint32_t(p[3 * i]) << 8 | uint32_t(p[3 * i + 1]) << 16 |
                                    uint32_t(p[3 * i + 2]) << 24);
                v = float(s >> 8) / 8388608.0f;
            } else {
                v = float(double(int32_t(U32(p + 4 * i))) / 2147483648.0);
            }
            // Float files can hold NaN or infinity, which become silence here. Finite values
            // beyond ±1 are kept as they are.
            if (!std::isfinite(v)) v = 0;
            out.samples[i] = v;
        }
        return true;
    }
}

WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, WavEncoding encoding,
                     std::string& error) {
    // A file still open from before is finished first, while the channel count and encoding that
    // its header needs are still in place.
    Close();
    if (sampleRate < 1 || channels < 1 || channels > 8) {
        error = "bad wave format for " + path;
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path;
        return false;
    }
    channels_ = channels;
    encoding_ = encoding;
    frames_ = 0;
    // Header with zero lengths; PatchHeader fills them in.
    const bool isFloat = encoding == WavEncoding::Float32;
    const uint16_t bytesPer = isFloat ? 4 : 2;
    unsigned char h[58] = {};
    size_t len = 0;
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    // The float format chunk is two bytes longer, for its extension length, and a fact chunk with
    // the frame count follows it. That moves the data chunk's header from offset 36 to 50, and the
    // samples from 44 to 58. PatchHeader relies on these same offsets.
    Put32(h + 16, isFloat ? 18 : 16);
    Put16(h + 20, isFloat ? FormatFloat : FormatPcm);
    Put16(h + 22, uint16_t(channels));
    Put32(h + 24, uint32_t(sampleRate));
    Put32(h + 28, uint32_t(sampleRate) * channels * bytesPer);
    Put16(h + 32, uint16_t(channels * bytesPer));
    Put16(h + 34, uint16_t(bytesPer * 8));
    if (isFloat) {
        Put16(h + 36, 0);  // no extension bytes
        std::memcpy(h + 38, "fact", 4);
        Put32(h + 42, 4);
        std::memcpy(h + 50, "data", 4);
        len = 58;
    } else {
        std::memcpy(h + 36, "data", 4);
        len = 44;
    }
    if (std::fwrite(h, 1, len, file_) != len) {
        error = "cannot write " + path;
        // Close also clears the file pointer, so a later Write returns false.
        Close();
        return false;
    }
    return true;
}

// Takes frames × channels floats. With no file open it returns false; zero frames on an open file
// count as success.
bool WavWriter::Write(const float* interleaved, size_t frames) {
    if (!file_ || frames == 0) return file_ != nullptr;
    const size_t n = frames * size_t(channels_);
    size_t wrote;
    if (encoding_ == WavEncoding::Float32) {
        // The floats go out just as they lie in memory, which matches the file's byte order only
        // on a little-endian machine.
        wrote = std::fwrite(interleaved, sizeof(float), n, file_);
    } else {
        if (scratch_.size() < n) scratch_.resize(n);
        for (size_t i = 0; i < n; ++i) scratch_[i] = ToPcm16(interleaved[i]);
        wrote = std::fwrite(scratch_.data(), sizeof(int16_t), n, file_);
    }
    // Only whole frames that were written are counted, so after a short write the header still
    // doesn't claim the frames that are lacking.
    frames_ += wrote / size_t(channels_);
    return wrote == n;
}

// Needs an open file. It puts the write position back at the end, so that more samples can follow
// a Flush.
void WavWriter::PatchHeader() {
    const bool isFloat = encoding_ == WavEncoding::Float32;
    const uint64_t dataBytes64 = frames_ * uint64_t(channels_) * (isFloat ? 4 : 2);
    const uint32_t headerLen = isFloat ? 58 : 44;
    // The cap leaves room for the header, so the RIFF length below can't wrap round in 32 bits.
    // For 1000 frames of 16-bit stereo, the data length is 4000 and the RIFF length 4000 + 44 - 8
    // = 4036.
    const uint32_t dataBytes =
        uint32_t(std::min<uint64_t>(dataBytes64, std::numeric_limits<uint32_t>::max() - headerLen));
    unsigned char b[4];
    long pos = std::ftell(file_);
    Put32(b, dataBytes + headerLen - 8);
    std::fseek(file_, 4, SEEK_SET);
    std::fwrite(b, 1, 4, file_);
    if (isFloat) {
        Put32(b, uint32_t(std::min<uint64_t>(frames_, std::numeric_limits<uint32_t>::max())));
        std::fseek(file_, 46, SEEK_SET);
        std::fwrite(b, 1, 4, file_);
    }
    Put32(b, dataBytes);
    // The data length is the last field of either header: offset 40 for 16-bit, 54 for float.
    std::fseek(file_, long(headerLen) - 4, SEEK_SET);
    std::fwrite(b, 1, 4, file_);
    std::fseek(file_, pos, SEEK_SET);
}

// Brings the lengths up to date on disk, so the file can be read up to this point while writing
// goes on.
void WavWriter::Flush() {
    if (!file_) return;
    PatchHeader();
    std::fflush(file_);
}

// Calling it again does nothing, which lets the destructor and Open call it whatever the state.
void WavWriter::Close() {
    if (!file_) return;
    PatchHeader();
    std::fclose(file_);
    file_ = nullptr;
}

bool WriteWav(const std::string& path, int sampleRate, int channels, WavEncoding encoding,
              const std::vector<float>& interleaved, std::string& error) {
    WavWriter w;
    if (!w.Open(path, sampleRate, channels, encoding, error)) return false;
    // Open has turned down a channel count below 1 by now, so the division can't be by zero.
    // Samples that don't fill a frame are left out: 7 in stereo give 3 frames.
    if (!w.Write(interleaved.data(), interleaved.size() / size_t(channels))) {
        error = "cannot write all of " + path;
        return false;
    }
    w.Close();
    return true;
}

}  // namespace engine
