/*
 * Holds one C stream per channel and applies every operation to all of them in the order of the
 * paths, so plane i always belongs to stream i. open() fills the set or leaves it empty, and an
 * empty set is what marks the object as closed. For pure reading, open() also measures the first
 * file, and size() prefers that figure to a stream position.
 */
#include "utils/wave_files.h"

#include <cstring>

#include "utils/fs_utils.h"
#include "utils/logger.h"

namespace ff {

WaveFiles::WaveFiles() = default;

WaveFiles::~WaveFiles() {
    close();
}

bool WaveFiles::open(const std::vector<std::string>& paths, const char* mode) {
    if (!mode) mode = "";
    // "r" and "rb" count as reading; "r+" does not, since writing could outdate the recorded size.
    read_mode_ = strchr(mode, 'r') != nullptr && strchr(mode, '+') == nullptr;
    for (const std::string& path : paths) {
        FILE* f = fs::kivo_fopen(path.c_str(), mode);
        if (!f) {
            TOLK_LOG("zx", tolk::TOLK_ERROR, "\"[wave files] can't open (mode=%s): %s\"\n", mode,
                     path.c_str());
            // Closing empties the set, so the size step below is skipped and the call returns
            // false. Streams from an earlier open() go too.
            close();
            break;
        }
        streams_.push_back(f);
    }
    if (read_mode_ && !streams_.empty()) {
        FILE* first = streams_.front();
        // Measures by seeking to the end, then rewinds so that reading starts at the first byte.
        // If the seek fails, the recorded size is not changed.
        if (fseeko(first, 0, SEEK_END) == 0) recorded_size_ = static_cast<int64_t>(ftello(first));
        fseeko(first, 0, SEEK_SET);
    }
    return !streams_.empty();
}

void WaveFiles::close() {
    for (FILE* f : streams_)
        fclose(f);
    // Emptying the set keeps the destructor from closing the same streams again after an explicit
    // close().
    streams_.clear();
}

bool WaveFiles::is_opened() const {
    return !streams_.empty();
}

// `planes` needs an entry for each open stream. With `n` zero or negative nothing is written and
// the result is 0.
int WaveFiles::write(const uint8_t* const* planes, int n) {
    if (streams_.empty()) return -1;
    size_t count = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        count = n > 0 ? fwrite(planes[i], 1, static_cast<size_t>(n), streams_[i]) : 0;
    }
    return static_cast<int>(count);
}

int WaveFiles::read(uint8_t* const* planes, int offset, int n) {
    if (streams_.empty()) return -1;
    size_t count = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        count = n > 0 ? fread(planes[i] + offset, 1, static_cast<size_t>(n), streams_[i]) : 0;
    }
    return static_cast<int>(count);
}

int64_t WaveFiles::size() {
    if (recorded_size_ >= 0) return recorded_size_;
    if (streams_.empty()) return 0;
    // While writing from the start without seeks, the position equals the number of bytes written
    // per channel.
    return static_cast<int64_t>(ftello(streams_.front()));
}

void WaveFiles::seek(int64_t offset, int origin) {
    for (FILE* f : streams_)
        fseeko(f, static_cast<off_t>(offset), origin);
}

}  // namespace ff
