// The output file of vornu-render: written to a temporary file beside the target and
// renamed over it only when the render succeeded, so a failed render loses nothing.
// Raw and wav (16-bit PCM) are written here; flac and ogg through libsndfile, which is
// loaded only when one of them is written.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;   // libsndfile's SNDFILE

namespace vornu::render {

// The folder of a path ("." for a bare name, "/" at the root) and its last component.
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);

enum class output_format { wav, flac, ogg, raw };

// The format named by the file's extension (case-insensitive), or none.
std::optional<output_format> FormatForPath(const std::string& path);

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { discard(); }

    // Creates the temporary file in the target's directory. On failure returns false with
    // the reason in error.
    bool create(const std::string& path, output_format format, int rate, int channels, std::string& error);
    // Reserves room on disk for about this many samples (wav and raw), so that the
    // filesystem allocates the file in one piece instead of page by page as it grows. The
    // room is only reserved (the file's size does not change), and what the render does
    // not fill is given back when the file is committed. A filesystem that cannot reserve
    // ignores it.
    void expect(long long samples);
    // Appends samples (interleaved in stereo); false once a write failed. The samples are
    // gathered into a buffer of BUFFER_SAMPLES and leave in writes of that size: the
    // mixer's blocks are small, and a write per block costs more than the mixing. A failure
    // shows on the write that empties the buffer, or at the latest in commit.
    bool write(const int16_t* samples, long count);
    // Closes the temporary file and renames it over the target.
    bool commit(std::string& error);
    // Closes and removes the temporary file, if any.
    void discard();

    long long samples_written() const { return written_; }
    bool failed() const { return failed_; }

    static constexpr long BUFFER_SAMPLES = 1L << 16;

private:
    // Writes out the buffered samples; false (and failed()) when that fails.
    bool flush();
    bool put(const int16_t* samples, long count);
    // The wav header for the samples written so far, over the placeholder at the start.
    bool finish_wav_header(std::string& error);

    std::string path_, temp_path_;
    std::vector<int16_t> buffer_;
    long buffered_ = 0;
    output_format format_ = output_format::wav;
    sf_private_tag* sound_ = nullptr;
    FILE* raw_ = nullptr;   // raw and wav
    int fd_ = -1;   // the temporary file's descriptor while sound_ or raw_ has it
    int rate_ = 44100;
    int channels_ = 1;
    long long written_ = 0;
    bool failed_ = false;
    std::string write_error_;
};

}  // namespace vornu::render
