// Writing vornu-render's output through libsndfile (wav, flac, ogg) or as the raw
// headerless stream, into a temporary file that is renamed at the end.
#include "render/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vornu::render {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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

    if (format == output_format::raw) {
        raw_ = fdopen(fd, "wb");
        if (!raw_) {
            error = std::string("cannot write: ") + std::strerror(errno);
            discard();
            return false;
        }
        return true;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    switch (format) {
        case output_format::wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
        case output_format::flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
        default: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    }
    if (!sf_format_check(&info)) {
        discard();
        error = "this libsndfile cannot write that format";
        return false;
    }
    // The descriptor stays open after sf_close: commit gives back the unused reserved room
    // once libsndfile has written everything.
    sound_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!sound_) {
        error = std::string("cannot write: ") + sf_strerror(nullptr);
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
        if (sf_write_short(sound_, samples, count) != count) {
            failed_ = true;
            write_error_ = std::string("write failed: ") + sf_strerror(sound_);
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
        if (ok) release_reserved_room(fd_);
        if (std::fclose(raw_) != 0) fail(failed_write());
        raw_ = nullptr;
        fd_ = -1;
    }
    if (sound_) {
        if (sf_close(sound_) != 0) fail("write failed while closing");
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
    if (sound_) sf_close(sound_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    raw_ = nullptr;
    sound_ = nullptr;
    buffered_ = 0;
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
}

}  // namespace vornu::render
