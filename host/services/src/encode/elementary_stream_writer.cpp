/*
 * Writes encoded packets to raw stream files, one for video and one for audio. Opening derives
 * what the packets will need in front of them: parameter sets with start codes for video, three
 * ADTS header fields for AAC. The packet methods then put these before the data and append it.
 * They return nothing, so a failure is only kept in error_, and the caller learns of it from
 * close().
 */
#include "encode/elementary_stream_writer.h"

#include <iterator>

namespace host {

namespace {

constexpr std::uint8_t kStartCode[] = {0x00, 0x00, 0x00, 0x01};
constexpr std::size_t kAdtsHeaderSize = 7;
constexpr std::size_t kMaxAdtsFrame = (1 << 13) - 1;  // a 13-bit frame length, header included

void appendUnit(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& unit) {
    if (unit.empty()) return;
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace

std::shared_ptr<ElementaryStreamWriter> ElementaryStreamWriter::open(std::optional<VideoStream> video,
                                                                     std::optional<AudioStream> audio,
                                                                     std::string* error) {
    std::shared_ptr<ElementaryStreamWriter> writer(new ElementaryStreamWriter());
    // Checked before any file is created, so a refused header does not truncate an existing file.
    if (audio && !audio->extradata.empty()) {
        // AudioSpecificConfig: 5 bits object type, 4 bits sampling frequency index, 4 bits channel config.
        const std::vector<std::uint8_t>& config = audio->extradata;
        // For example, the bytes 0x12 0x10 give object type 2, frequency index 4 (44.1 kHz) and
        // channel config 2. A one-byte header gets index 15, which the check below refuses.
        const int objectType = config[0] >> 3;
        const int frequency = config.size() >= 2 ? ((config[0] & 0x07) << 1) | (config[1] >> 7) : 15;
        const int channels = config.size() >= 2 ? (config[1] >> 3) & 0x0F : 0;
        // ADTS has two bits for the object type less one, hence 1 to 4, and three bits for the
        // channel config.
        if (objectType < 1 || objectType > 4 || frequency > 12 || channels > 7) {
            *error = "the AAC header cannot be carried by ADTS";
            return nullptr;
        }
        writer->adts_ = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(objectType - 1),
                                                    static_cast<std::uint8_t>(frequency),
                                                    static_cast<std::uint8_t>(channels)};
    }
    if (video) {
        writer->video_.open(video->path, std::ios::binary | std::ios::trunc);
        if (!writer->video_) {
            *error = "cannot create " + video->path.string();
            return nullptr;
        }
        appendUnit(writer->parameterSets_, video->sps);
        appendUnit(writer->parameterSets_, video->pps);
    }
    if (audio) {
        writer->audio_.open(audio->path, std::ios::binary | std::ios::trunc);
        if (!writer->audio_) {
            *error = "cannot create " + audio->path.string();
            return nullptr;
        }
    }
    return writer;
}

ElementaryStreamWriter::~ElementaryStreamWriter() = default;

void ElementaryStreamWriter::WriteVideoPacket(const std::uint8_t* data, std::size_t size, std::int64_t) {
    if (!video_.is_open()) return fail("a video packet without a video stream");
    // Written once, so a video stream that gets no packet leaves an empty file.
    if (!parameterSetsWritten_) {
        video_.write(reinterpret_cast<const char*>(parameterSets_.data()),
                     static_cast<std::streamsize>(parameterSets_.size()));
        parameterSetsWritten_ = true;
    }
    video_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!video_) fail("cannot write the video stream");
}

void ElementaryStreamWriter::WriteAudioPacket(const std::uint8_t* data, std::size_t size, std::int64_t) {
    if (!audio_.is_open()) return fail("an audio packet without an audio stream");
    if (adts_) {
        const std::size_t length = size + kAdtsHeaderSize;
        // Refused before the header goes out, so the file keeps whole frames and later packets can
        // still follow.
        if (length > kMaxAdtsFrame) return fail("an AAC packet too large for ADTS");
        // With fields 1, 4, 2 and a 200-byte packet, length is 207 and the header is FF F1 50 80
        // 19 FF FC; the length is spread over the fourth to sixth bytes.
        const auto [profile, frequency, channels] = *adts_;
        // Sync word, MPEG-4, layer 0, no CRC; profile, frequency, channels; the frame length; a variable
        // bit rate's buffer fullness; one raw data block.
        const std::uint8_t header[kAdtsHeaderSize] = {
            0xFF,
            0xF1,
            static_cast<std::uint8_t>((profile << 6) | (frequency << 2) | (channels >> 2)),
            static_cast<std::uint8_t>(((channels & 0x03) << 6) | (length >> 11)),
            static_cast<std::uint8_t>((length >> 3) & 0xFF),
            static_cast<std::uint8_t>(((length & 0x07) << 5) | 0x1F),
            0xFC};
        audio_.write(reinterpret_cast<const char*>(header), kAdtsHeaderSize);
    }
    audio_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!audio_) fail("cannot write the audio stream");
}

bool ElementaryStreamWriter::close(std::string* error) {
    // A stream's failed state outlasts its closing, so an earlier write error shows here too. A
    // second call skips the closed streams and gives the same answer.
    for (std::ofstream* stream : {&video_, &audio_}) {
        if (!stream->is_open()) continue;
        stream->close();
        if (!*stream) fail("cannot finish a stream's file");
    }
    if (error_.empty()) return true;
    *error = error_;
    return false;
}

void ElementaryStreamWriter::fail(std::string why) {
    // The first reason stays, since later failures often just follow from it.
    if (error_.empty()) error_ = std::move(why);
}

}  // namespace host
