#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "encode/output_file.h"

namespace host {

// The host's one media writer: the export file that "createMediaWriter" opens and "destroyMediaWriter"
// finishes, to which the encoders attach their streams. Platform thread only.
// What MediaWriter::open makes: filled by "createMediaWriter" from its argument map.
struct MediaOption {
    std::string path;  // as the UI asked for it
    bool enableVideo = false;
    bool enableAudio = true;  // no channel key sets it
    // Whether the finished file may replace a file at the path (the channel's optional "replace").
    Replace replace = Replace::allowed;
};

class MediaWriter {
  public:
    MediaWriter() = default;
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Opens a new export file (the container from the path's suffix, ".mp3" written as ".m4a"), finished on
    // the finisher when closed. An open file is given up and replaced, also when the new one fails. False
    // when the file cannot be made; the reason is on standard output.
    bool open(const MediaOption& option, OutputFile::Finisher finisher);

    // The file being written, or null.
    const std::shared_ptr<OutputFile>& file() const { return file_; }

    // Takes the file out and finishes it (Ending::keep; done runs on the finisher once the file is in place
    // or removed) or removes it at once (Ending::discard; done runs here). Nothing happens without a file.
    void close(OutputFile::Done done, Ending ending = Ending::keep);

    // The container of a path: exact, case-sensitive suffixes ".mp3" and ".m4a" give M4A, ".mov" QuickTime,
    // everything else MPEG-4.
    static Container containerFor(std::string_view path);
    // The path the file is written to: a last extension "mp3" in any case becomes ".m4a".
    static std::string changeExtension(std::string_view path);

  private:
    std::shared_ptr<OutputFile> file_;
};

}  // namespace host
