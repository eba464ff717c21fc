/*
 * Holds the one export file being written and decides its container, its final name and how many
 * streams it waits for. Opening gives up any file still held and creates the next; closing takes
 * the file out of the writer and lets the file finish or discard itself. The writing itself is
 * done by OutputFile, which others may share while this writer holds it.
 */
#include "encode/media_writer.h"

#include <algorithm>
#include <cctype>

#include "host/console_line.h"

namespace host {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because a longer suffix would make the subtraction wrap around.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

MediaWriter::~MediaWriter() {
    // Dropping the pointer alone would not do: another holder could keep the file, and with it the
    // temporary, alive.
    if (file_) file_->abandon();
}

bool MediaWriter::open(const MediaOption& option, OutputFile::Finisher finisher) {
    const Container container = containerFor(option.path);
    // An M4A file holds audio only: a video encoder's stream is refused, so the file starts with the audio.
    const bool withVideo = option.enableVideo && container != Container::M4a;
    // The count decides when the header is written. Video and audio in an MP4 give 2; the same
    // option for "song.mp3" gives 1, as its video is refused.
    const int streams = withVideo && option.enableAudio ? 2 : 1;
    const std::string path = changeExtension(option.path);

    if (file_) file_->abandon();
    file_.reset();
    std::string error;
    file_ = OutputFile::create(path, container, streams, std::move(finisher), option.replace, &error);
    if (!file_) {
        printConsoleLine("MediaWriter open failed: " + error);
        return false;
    }
    printConsoleLine("MediaWriter open tracks:" + std::to_string(streams) + " " + path);
    return true;
}

void MediaWriter::close(OutputFile::Done done, Ending ending) {
    if (!file_) return;
    // The member is emptied before the file is closed, so a done callback that comes back to this
    // writer finds no file or opens a new one undisturbed. Without a file, done is not called.
    const std::shared_ptr<OutputFile> file = std::move(file_);
    file_.reset();
    if (file->isWriting() && ending == Ending::keep) printConsoleLine("MediaWriter close");
    file->close(std::move(done), ending);
}

Container MediaWriter::containerFor(std::string_view path) {
    if (endsWith(path, ".mp3") || endsWith(path, ".m4a")) return Container::M4a;
    if (endsWith(path, ".mov")) return Container::QuickTime;
    return Container::Mp4;
}

std::string MediaWriter::changeExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot that starts the name (".mp3") makes no extension, as a file URL sees it.
    if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only the comparison uses the lowered copy; other extensions keep their spelling, while
    // "clip.MP3" becomes "clip.m4a".
    if (extension != "mp3") return std::string(path);
    return std::string(path.substr(0, dot)) + ".m4a";
}

}  // namespace host
