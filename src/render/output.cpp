// Writing vornu-render's output, into a temporary file that is renamed at the end: raw
// (the headerless stream) and wav (a 44-byte header before the same stream) here, flac
// and ogg through libsndfile.
#include "render/output.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

namespace vornu::render {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// libsndfile and the libraries it brings (flac, vorbis, opus, mp3) take about 0.4 ms to
// load, a noticeable part of a short render: they are loaded on the first flac or ogg.
struct sndfile_calls {
    decltype(&sf_format_check) format_check;
    decltype(&sf_open_fd) open_fd;
    decltype(&sf_write_short) write_short;
    decltype(&sf_close) close;
    decltype(&sf_strerror) strerror;
};

sndfile_calls sndfile_loaded;   // filled by sndfile() once it has loaded the library

// The library's calls, loaded on the first call; null (and error set) when it cannot be.
const sndfile_calls* sndfile(std::string& error) {
    static bool tried = false, loaded = false;
    static std::string why;
    if (!tried) {
        tried = true;
        void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = dlerror();
            why = std::string("cannot load libsndfile: ") + (reason ? reason : "unknown reason") +
                  "; flac and ogg need it (the package libsndfile1), .wav and .raw need nothing";
        } else {
            const auto find = [&](auto& call, const char* name) {
                call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
                return call != nullptr;
            };
            sndfile_calls& c = sndfile_loaded;
            loaded = find(c.format_check, "sf_format_check") && find(c.open_fd, "sf_open_fd") &&
                     find(c.write_short, "sf_write_short") && find(c.close, "sf_close") &&
                     find(c.strerror, "sf_strerror");
            if (!loaded) why = "cannot load libsndfile: a function is missing from it";
        }
    }
    if (!loaded) error = why;
    return loaded ? &sndfile_loaded : nullptr;
}

constexpr long WAV_HEADER_BYTES = 44;

void put_le(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The canonical header of a 16-bit PCM wav file holding data_bytes of samples.
void wav_header(unsigned char (&h)[WAV_HEADER_BYTES], int rate, int channels, uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, data_bytes + (WAV_HEADER_BYTES - 8), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);   // the format chunk's size
    put_le(h + 20, 1, 2);    // PCM
    put_le(h + 22, static_cast<uint32_t>(channels), 2);
    put_le(h + 24, static_cast<uint32_t>(rate), 4);
    put_le(h + 28, static_cast<uint32_t>(rate * channels * 2), 4);   // bytes per second
    put_le(h + 32, static_cast<uint32_t>(channels * 2), 2);          // bytes per frame
    put_le(h + 34, 16, 2);                                           // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
}

}  // namespace

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<output_format> FormatForPath(const std::string& path) {
    std::string name = lower(name_of(path));
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = name.substr(dot);
    if (ext == ".wav") return output_format::wav;
    if (ext == ".flac") return output_format::flac;
    if (ext == ".ogg") return output_format::ogg;
    if (ext == ".raw") return output_format::raw;
    return std::nullopt;
}

bool output_file::create(const std::string& path, output_format format, int rate, int channels,
                         std::string& error) {
    discard();
    path_ = path;
    format_ = format;
    channels_ = channels;
    written_ = 0;
    failed_ = false;
    buffered_ = 0;
    buffer_.resize(BUFFER_SAMPLES);
    std::string pattern = directory_of(path) + "/." + name_of(path) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    temp_path_ = buffer.data();
    fd_ = fd;
    // mkostemp makes the file private; give it the mode a new file would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    rate_ = rate;
    if (format == output_format::raw || format == output_format::wav) {
        raw_ = fdopen(fd, "wb");
        if (!raw_) {
            error = std::string("cannot write: ") + std::strerror(errno);
            discard();
            return false;
        }
        if (format == output_format::wav) {
            // A placeholder: commit writes the sizes once the samples are all there.
            unsigned char header[WAV_HEADER_BYTES];
            wav_header(header, rate, channels, 0);
            if (std::fwrite(header, 1, sizeof header, raw_) != sizeof header) {
                error = std::string("cannot write: ") + std::strerror(errno);
                discard();
                return false;
            }
        }
        return true;
    }
    const sndfile_calls* sf = sndfile(error);
    if (!sf) {
        discard();
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format == output_format::flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (!sf->format_check(&info)) {
        discard();
        error = "this libsndfile cannot write that format";
        return false;
    }
    // libsndfile leaves the descriptor open (SF_FALSE): commit closes it.
    sound_ = sf->open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!sound_) {
        error = std::string("cannot write: ") + sf->strerror(nullptr);
        discard();
        return false;
    }
    return true;
}

void output_file::expect(long long samples) {
    if (fd_ < 0 || samples <= 0 || (format_ != output_format::wav && format_ != output_format::raw)) return;
    const long long bytes = samples * static_cast<long long>(sizeof(int16_t)) + 4096;   // and the header
    (void)fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

// Room reserved past the end of the file is released by setting the file's size to what it
// is; an error there loses no sample, so it is not one of the render's.
static void release_reserved_room(int fd) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)ftruncate(fd, st.st_size);
}

bool output_file::put(const int16_t* samples, long count) {
    if (raw_) {
        if (std::fwrite(samples, sizeof(int16_t), static_cast<size_t>(count), raw_) != static_cast<size_t>(count)) {
            failed_ = true;
            write_error_ = std::string("write failed: ") + std::strerror(errno);
        }
    } else if (sound_) {
        if (sndfile_loaded.write_short(sound_, samples, count) != count) {
            failed_ = true;
            write_error_ = std::string("write failed: ") + sndfile_loaded.strerror(sound_);
        }
    } else {
        failed_ = true;
        write_error_ = "write failed: the output is not open";
    }
    return !failed_;
}

bool output_file::flush() {
    if (failed_) return false;
    if (buffered_ > 0 && !put(buffer_.data(), buffered_)) return false;
    buffered_ = 0;
    return true;
}

bool output_file::write(const int16_t* samples, long count) {
    if (failed_ || (!raw_ && !sound_)) return false;
    if (count <= 0) return true;
    if (buffered_ + count > BUFFER_SAMPLES) {
        if (!flush()) return false;
        // More than the buffer holds: straight through.
        if (count >= BUFFER_SAMPLES) {
            if (!put(samples, count)) return false;
            written_ += count;
            return true;
        }
    }
    std::memcpy(buffer_.data() + buffered_, samples, sizeof(int16_t) * static_cast<size_t>(count));
    buffered_ += count;
    written_ += count;
    return true;
}

bool output_file::finish_wav_header(std::string& error) {
    const long long data_bytes = written_ * static_cast<long long>(sizeof(int16_t));
    if (data_bytes > 0xffffffffLL - (WAV_HEADER_BYTES - 8)) {
        error = "too long for a wav file (over 4 GB of samples); write .flac or .raw";
        return false;
    }
    unsigned char header[WAV_HEADER_BYTES];
    wav_header(header, rate_, channels_, static_cast<uint32_t>(data_bytes));
    if (pwrite(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        error = std::string("write failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool output_file::commit(std::string& error) {
    if (raw_ || sound_) flush();
    bool ok = !failed_;
    if (!ok) error = write_error_;
    // The first failure is the one reported.
    const auto fail = [&](const std::string& reason) {
        if (!ok) return;
        ok = false;
        error = reason;
    };
    const auto failed_write = [] { return std::string("write failed: ") + std::strerror(errno); };
    if (raw_) {
        if (std::fflush(raw_) != 0) fail(failed_write());
        if (ok && format_ == output_format::wav) {
            std::string header_error;
            if (!finish_wav_header(header_error)) fail(header_error);
        }
        if (ok) release_reserved_room(fd_);
        if (std::fclose(raw_) != 0) fail(failed_write());
        raw_ = nullptr;
        fd_ = -1;
    }
    if (sound_) {
        if (sndfile_loaded.close(sound_) != 0) fail("write failed while closing");
        sound_ = nullptr;
        if (ok) release_reserved_room(fd_);
        if (close(fd_) != 0) fail(failed_write());
        fd_ = -1;
    }
    if (ok && std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        ok = false;
        error = std::string("cannot rename the finished file into place: ") + std::strerror(errno);
    }
    if (ok)
        temp_path_.clear();
    else
        discard();
    return ok;
}

void output_file::discard() {
    if (raw_) {
        std::fclose(raw_);
        fd_ = -1;
    }
    if (sound_) sndfile_loaded.close(sound_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    raw_ = nullptr;
    sound_ = nullptr;
    buffered_ = 0;
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
}

}  // namespace vornu::render
