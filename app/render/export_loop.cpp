#include "render/export_loop.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <QtGlobal>

#include "drawable/edit_audio_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "embedder/exception_text.h"
#include "embedder/value.h"
#include "embeded_plugin/audio_encoder.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/logger.h"
#include "embeded_plugin/media_writer.h"
#include "embeded_plugin/qt/proxy_text_rasterizer.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "embeded_plugin/video_encoder.h"
#include "nimbic/blocking_audio_mixer.h"
#include "nimbic/blocking_audio_mixer_ffi.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_output_raw.h"
#include "nimbic/nimbic.h"
#include "nimbic/sound_touch_controller.h"
#include "nimbic/sound_touch_controller_ffi.h"
#include "render/earlier_export.h"
#include "render/export_progress.h"
#include "render/export_timing.h"
#include "works/works_reader.h"

namespace cutloom {
namespace {

using embedder::Bytes;
using embedder::Task;
using embedder::Value;
using embedder::WorkerContext;
using namespace export_timing;
using SteadyClock = std::chrono::steady_clock;
using StatField = std::atomic<std::int64_t> ExportStats::*;

using embedder::exceptionText;

// Awaits one host step of the teardown; its failure becomes the reason unless one came first.
Task<void> attempt(Task<void> step, std::string& failure) {
    std::exception_ptr error;
    try {
        co_await std::move(step);
    } catch (...) {
        error = std::current_exception();
    }
    if (error && failure.empty()) failure = exceptionText(error);
}

// Why a file cannot be made in the folder of `path`, as the system words it ("" when nothing shows). The host
// answers a writer it could not open with no reason; the folder gives the user one, so another is chosen.
std::string whyNoFileIn(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const auto text = [](int error) { return std::error_code(error, std::generic_category()).message(); };
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return text(errno);
    if (!S_ISDIR(info.st_mode)) return text(ENOTDIR);
    struct statvfs system {};
    if (::statvfs(folder.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY) != 0) return text(EROFS);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return text(errno);
    return {};
}

bool carriesSound(EditTrackType type) {
    return type == EditTrackType::video || type == EditTrackType::music || type == EditTrackType::audio;
}

bool isSoundSlice(EditSliceType type) {
    return type == EditSliceType::video || type == EditSliceType::music || type == EditSliceType::audio;
}

// A slice's mute flag and volume (0..128); none for kinds without sound.
struct Level {
    bool mute = false;
    int volume = 0;
};
std::optional<Level> levelOf(const EditSlice& slice) {
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice))
        return Level{video->mute(), video->volume()};
    if (const auto* audio = dynamic_cast<const EditAudioSlice*>(&slice))
        return Level{audio->mute(), audio->volume()};
    return std::nullopt;
}

// A slice that sounds in the mix, with its level.
struct SoundSource {
    std::shared_ptr<EditSlice> slice;
    int volume = 0;
};

// The samples one slice answers for one audio block, in flight.
struct SliceSamples {
    SoundSource source;
    Task<std::optional<AudioSamples>> read;
};

// ... and once answered.
struct SoundAnswer {
    SoundSource source;
    std::optional<AudioSamples> samples;
};

// Awaits every read (each one ends before the thread may touch what it uses) and raises the first failure
// after the last has ended.
Task<void> awaitAll(std::vector<Task<void>> reads) {
    std::exception_ptr failure;
    for (Task<void>& read : reads) {
        try {
            co_await std::move(read);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// The same for one block's sample reads, answering in the reads' order.
Task<std::vector<SoundAnswer>> awaitSamples(std::vector<SliceSamples> reads) {
    std::vector<SoundAnswer> answers;
    std::exception_ptr failure;
    for (SliceSamples& read : reads) {
        answers.push_back(SoundAnswer{read.source, std::nullopt});
        try {
            answers.back().samples = co_await std::move(read.read);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return answers;
}

// Everything one export makes, owned by the export thread from set-up to teardown.
class ExportRun {
  public:
    ExportRun(WorkerContext& context, ExportParam param)
        : context_(context), param_(std::move(param)), audioOnly_(isAudioOnlyPath(param_.outputPath)) {}

    Task<void> run();

  private:
    Task<void> setUp();
    Task<void> openProject();
    Task<void> openEncoders();
    void openMediaCoreOutput();
    Task<void> frames();
    std::vector<Task<void>> startFrameReads(std::int64_t t);
    Task<void> renderFrame(const ExportClock::Step& step, std::optional<std::int64_t> nextSourceMs,
                           std::optional<std::int64_t> firstBlock);
    std::vector<SoundSource> soundSources() const;
    std::vector<SliceSamples> startBlockReads(std::int64_t blockUsec);
    Task<std::vector<SoundAnswer>> readBlockInTurn(std::int64_t blockUsec);
    bool sameSpans(std::int64_t a, std::int64_t b) const;
    bool sameSoundWindows(std::int64_t a, std::int64_t b) const;
    void mixBlock(std::vector<SoundAnswer> answers);
    void sendAudio(Bytes samples);
    Task<void> awaitSends();
    void drainStretcher(std::int64_t endPts);
    // keepFile: the export ran to its end; otherwise (a failure, a stop) the host discards its file.
    Task<std::string> tearDown(bool keepFile);
    void post(const Value& message) { context_.owner().post(message); }
    // Adds the time since `since` to one counter of the optional stats.
    void count(StatField field, SteadyClock::time_point since) const {
        if (!param_.stats) return;
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - since);
        ((*param_.stats).*field).fetch_add(span.count(), std::memory_order_relaxed);
    }

    WorkerContext& context_;
    ExportParam param_;
    const bool audioOnly_;

    bool clientInstalled_ = false;
    bool threadContext_ = false;
    std::unique_ptr<ProxyTextRasterizer> rasterizer_;
    std::unique_ptr<TextRasterizer::Scope> rasterScope_;
    std::unique_ptr<EditProject> project_;
    std::optional<AudioEncoder> audio_;
    std::optional<VideoEncoder> video_;
    std::optional<MediaWriter> writer_;
    bool fileStarted_ = false;  // the writer was made: a failed export deletes its file
    bool stopped_ = false;      // "exit" came before the last frame: the export is cancelled
    // The file the output path named before the writer was made, until the export ends.
    EarlierExport earlierExport_;
    std::optional<nimbic::GsOutputRaw> output_;
    std::optional<nimbic::BlockingAudioMixer> mixer_;
    std::optional<nimbic::SoundTouchController> stretcher_;
    std::vector<std::uint8_t> mixBuffer_;
    std::optional<ExportClock> clock_;
    std::int64_t audioPts_ = 0;  // sample frames sent to the audio encoder
    // Audio blocks sent and not yet answered, in the order sent. A frame's blocks are answered while the
    // next frame composes: the loop awaits them at the next frame's audio step (or at its end, or in the
    // teardown), so a refused block still fails the export, at most one frame later.
    struct SentBlock {
        std::int64_t pts = 0;
        Task<std::int64_t> answer;
    };
    std::deque<SentBlock> sentBlocks_;
    std::int64_t endPts_ = 0;  // the output's end for the final record
    // The picture the NV12 sink sent inside the output step; the loop awaits its answer before the next
    // frame step, so the planes stay the output's until the host has copied them.
    std::optional<Task<std::int64_t>> sentFrame_;
    // The next frame's picture reads and the frame's first audio block's sample reads, started just before
    // its output step so that the host decodes while the media core composes. Their answers resume on this
    // thread's loop, so they reach the items only after that step; the next frame (or the teardown) awaits
    // them.
    std::vector<Task<void>> nextReads_;
    std::optional<std::int64_t> nextReadsAt_;  // the source time they read
    // The sample reads of the audio block due next, when started ahead: the frame's first block before its
    // output step, each later block of the frame while the block before it mixes.
    std::optional<std::vector<SliceSamples>> blockReads_;
};

Task<void> ExportRun::run() {
    // Export thread -> GUI thread: commands ("exit") reach this loop from now on.
    post(Value(ExportLoop::kReadyMessage));
    std::exception_ptr failure;
    try {
        const SteadyClock::time_point setUpStart = SteadyClock::now();
        co_await setUp();
        count(&ExportStats::setUpUsec, setUpStart);
        co_await frames();
    } catch (...) {
        failure = std::current_exception();
    }
    std::string reason = failure ? exceptionText(failure) : std::string();
    const SteadyClock::time_point tearDownStart = SteadyClock::now();
    std::string teardownFailure = co_await tearDown(reason.empty() && !stopped_);
    count(&ExportStats::tearDownUsec, tearDownStart);
    if (reason.empty()) reason = std::move(teardownFailure);
    if (!reason.empty()) {
        if (fileStarted_) earlierExport_.discardExport();
        if (clientInstalled_) Logger::logf("output thread error " + reason);
        qWarning("export: %s", reason.c_str());
        post(Value(Value::Map{{"kind", std::string(ExportLoop::kFailedKind)}, {"reason", reason}}));
    } else if (stopped_) {
        // A stopped export is a cancelled one: its file was discarded, whatever the path held stays.
        if (fileStarted_) earlierExport_.discardExport();
        post(Value(Value::Map{{"kind", std::string(ExportLoop::kCancelledKind)}}));
    } else {
        earlierExport_.keepExport();
        const std::int64_t total = clock_ ? clock_->total() : 0;
        post(OutputProgress{endPts_, total, param_.fps, true}.toValue());
    }
    if (clientInstalled_) EmbededPlatform::uninstall();
}

Task<void> ExportRun::setUp() {
    // Every read of an export goes forward: its decoders keep only the frames such reads use (at 1080p some
    // 15 MiB less per video clip than a preview's).
    EmbededPlatform::installBackground(param_.token).setForwardReads(true);
    clientInstalled_ = true;
    // "exit" is the context's own command; anything else is ignored.
    context_.setCommandHandler([](const Value&) {});
    if (param_.fps <= 0) throw std::runtime_error("frame rate " + std::to_string(param_.fps));
    if (param_.speed <= 0) throw std::runtime_error("speed " + std::to_string(param_.speed));
    if (!audioOnly_ && (param_.width <= 0 || param_.height <= 0))
        throw std::runtime_error("size " + std::to_string(param_.width) + " x " +
                                 std::to_string(param_.height));
    if (param_.bindMediaCore) {
        param_.bindMediaCore();
    } else {
        nimbic::NimbicCore::ensureInitialized();
    }
    nimbic::GsDevice::initThreadContext();
    threadContext_ = true;
    co_await openProject();
    co_await openEncoders();
    openMediaCoreOutput();
}

Task<void> ExportRun::openProject() {
    // Text slices draw through the GUI thread: this thread has no text engine.
    rasterizer_ = std::make_unique<ProxyTextRasterizer>(param_.rasterPort);
    rasterScope_ = std::make_unique<TextRasterizer::Scope>(*rasterizer_);
    project_ = std::make_unique<EditProject>();
    const WorksInfo info =
        co_await WorksReader(*project_, nullptr).loadText(std::move(param_.projectText), param_.projectPath);
    static_cast<void>(info);
    project_->updateDuration();
    // The opening may have started a cursor refresh: let it end before the frames take over the slices.
    for (int i = 0; i < 10000 && project_->isRefreshing(); ++i) {
        const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
        static_cast<void>(slept);
    }
}

Task<void> ExportRun::openEncoders() {
    const AudioEncoderType audioType =
        param_.outputPath.ends_with(".mp3") ? AudioEncoderType::mp3 : AudioEncoderType::aac;
    audio_.emplace(co_await AudioEncoder::create(audioType));
    if (audio_->handle() == 0) throw std::runtime_error("the host made no audio encoder");
    if (!audioOnly_) {
        const VideoEncodeSettings settings{param_.width, param_.height, param_.fps, param_.bitRate,
                                           param_.keyFrameInterval};
        video_.emplace(co_await VideoEncoder::create(settings));
        if (video_->handle() == 0) throw std::runtime_error("the host made no video encoder");
    }
    const std::optional<Bytes> extradata = co_await audio_->extradata();
    std::optional<Bytes> sps;
    std::optional<Bytes> pps;
    if (video_) {
        sps = co_await video_->sps();
        pps = co_await video_->pps();
    }
    // A named record: a braced temporary with owning members inside a co_await is miscompiled by GCC 12.
    MediaWriterSettings settings{param_.outputPath,
                                 !audioOnly_,
                                 param_.width,
                                 param_.height,
                                 param_.fps,
                                 param_.bitRate,
                                 param_.keyFrameInterval,
                                 sps.value_or(Bytes{}),
                                 pps.value_or(Bytes{}),
                                 extradata.value_or(Bytes{}),
                                 param_.replaceExisting};
    earlierExport_ = EarlierExport(param_.outputPath);
    writer_.emplace(co_await MediaWriter::create(std::move(settings)));
    if (writer_->handle() == 0) {
        const std::string why = whyNoFileIn(param_.outputPath);
        std::string reason(why.empty() ? "the host made no media writer for " : "cannot write ");
        reason.append(param_.outputPath);
        if (!why.empty()) reason.append(": ").append(why);
        throw std::runtime_error(reason);
    }
    fileStarted_ = true;
    co_await audio_->setWriter(*writer_);
    if (video_) co_await video_->setWriter(*writer_);
}

void ExportRun::openMediaCoreOutput() {
    if (!audioOnly_) {
        output_.emplace(nimbic::GsOutputRaw::create(project_->gsScene(),
                                                    static_cast<std::uint32_t>(param_.width),
                                                    static_cast<std::uint32_t>(param_.height)));
        if (output_->handle() == 0) throw std::runtime_error("the media core made no output of that size");
        // Inside GsDevice::outputFrame on this thread: the call goes to the host at once; the loop awaits it.
        const bool started = output_->start(
            [this](const std::uint8_t* dataY, std::int32_t strideY, const std::uint8_t* dataUV,
                   std::int32_t strideUV, std::uint32_t width, std::uint32_t height, std::int64_t pts) {
                if (!video_ || sentFrame_) return;
                const Nv12Planes planes{dataY,
                                        strideY,
                                        dataUV,
                                        strideUV,
                                        static_cast<std::int64_t>(width),
                                        static_cast<std::int64_t>(height),
                                        pts};
                sentFrame_.emplace(video_->sendNV12Frame(planes));
            });
        if (!started) throw std::runtime_error("the media core did not start its output");
    }
    mixer_.emplace(nimbic::BlockingAudioMixer::create());
    for (const std::shared_ptr<EditTrack>& track : project_->tracks()) {
        if (!carriesSound(track->type())) continue;
        for (const std::shared_ptr<EditSlice>& slice : track->slices()) {
            const std::int64_t id =
                nimbic::BlockingAudioMixerFFI::blockingAudioMixerAddChannel(mixer_->handle());
            if (id <= 0 || id > std::numeric_limits<std::int32_t>::max())
                throw std::runtime_error("the mixer made no channel");
            slice->setAudioChannel(static_cast<std::int32_t>(id));
        }
    }
    mixBuffer_.assign(kBlockBytes, 0);
    clock_.emplace(param_.fps, param_.speed, param_.durationMs);
    const int tempo = tempoPercent(param_.speed);
    if (tempo != 100) {
        stretcher_.emplace(nimbic::SoundTouchController::create(static_cast<std::uint32_t>(tempo)));
        if (stretcher_->handle() == 0) throw std::runtime_error("the media core made no time stretch");
    }
}

Task<void> ExportRun::frames() {
    ExportClock::Step step;
    for (;;) {
        const bool more = clock_->next(step);
        if (!more) break;
        // A stop with frames still to come: the export is cancelled (one after the last frame is none).
        if (context_.exitRequested()) {
            stopped_ = true;
            break;
        }
        const std::vector<std::int64_t> blocks = clock_->blocksBefore(step.nextPts);
        if (!audioOnly_) {
            // The source time of the frame after this one, if there is one.
            std::optional<std::int64_t> nextSourceMs;
            ExportClock ahead = *clock_;
            ahead.advance();
            ExportClock::Step next;
            if (ahead.next(next)) nextSourceMs = next.sourceMs;
            std::optional<std::int64_t> firstBlock;
            if (!blocks.empty()) firstBlock = blocks.front();
            co_await renderFrame(step, nextSourceMs, firstBlock);
        }
        const SteadyClock::time_point audioStart = SteadyClock::now();
        // The previous frame's blocks, answered while this frame composed.
        Task<void> previous = awaitSends();
        co_await std::move(previous);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            std::vector<SoundAnswer> answers;
            if (blockReads_) {
                Task<std::vector<SoundAnswer>> reading = awaitSamples(std::move(*blockReads_));
                answers = co_await std::move(reading);
            } else if (blocks[i] >= kBlockUsec &&
                       sameSoundWindows((blocks[i] - kBlockUsec) / 1000, blocks[i] / 1000)) {
                Task<std::vector<SoundAnswer>> reading = awaitSamples(startBlockReads(blocks[i]));
                answers = co_await std::move(reading);
            } else {
                // Audio decoders open or close in this block: as the host's decoders of one file may not
                // take an open or a close beside other work on that file, the reads ahead end first and the
                // slices read one after the other.
                Task<void> ahead = awaitAll(std::move(nextReads_));
                nextReads_.clear();
                co_await std::move(ahead);
                Task<std::vector<SoundAnswer>> reading = readBlockInTurn(blocks[i]);
                answers = co_await std::move(reading);
            }
            blockReads_.reset();
            // The frame's next block reads while this one mixes, unless a decoder opens or closes in it.
            if (i + 1 < blocks.size() &&
                sameSoundWindows((blocks[i + 1] - kBlockUsec) / 1000, blocks[i + 1] / 1000)) {
                blockReads_ = startBlockReads(blocks[i + 1]);
            }
            mixBlock(std::move(answers));
        }
        count(&ExportStats::audioUsec, audioStart);
        if (param_.stats) param_.stats->frames.fetch_add(1, std::memory_order_relaxed);
        post(OutputProgress{step.pts, clock_->total(), param_.fps, true}.toValue());
        // One turn of this thread's loop, so that an "exit" that has arrived is taken in.
        const bool slept = co_await context_.sleep(std::chrono::milliseconds(0));
        static_cast<void>(slept);
        clock_->advance();
    }
    endPts_ = std::min(clock_->framePts(), clock_->total());
    // The video ends where the first frame not rendered would start, also when the length is off the grid.
    if (stretcher_) drainStretcher(clock_->framePts());
    Task<void> last = awaitSends();
    co_await std::move(last);
}

// Every slice's (and transition's) picture read for project time t, all in flight at once.
std::vector<Task<void>> ExportRun::startFrameReads(std::int64_t t) {
    std::vector<Task<void>> reads;
    for (const std::shared_ptr<EditTransitionSlice>& transition : project_->transitions())
        reads.push_back(transition->readFrame(t));
    for (const std::shared_ptr<EditTrack>& track : project_->tracks())
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            reads.push_back(slice->updateFrame(t));
    return reads;
}

Task<void> ExportRun::renderFrame(const ExportClock::Step& step, std::optional<std::int64_t> nextSourceMs,
                                  std::optional<std::int64_t> firstBlock) {
    const std::int64_t t = step.sourceMs;
    const SteadyClock::time_point readStart = SteadyClock::now();
    std::vector<Task<void>> reads = std::move(nextReads_);
    nextReads_.clear();
    if (nextReadsAt_ != t) {
        // Nothing read ahead for this time (the first frame): whatever was started is awaited all the same.
        Task<void> earlier = awaitAll(std::move(reads));
        co_await std::move(earlier);
        reads = startFrameReads(t);
    }
    nextReadsAt_.reset();
    Task<void> current = awaitAll(std::move(reads));
    co_await std::move(current);
    count(&ExportStats::readUsec, readStart);
    const SteadyClock::time_point composeStart = SteadyClock::now();
    for (const std::shared_ptr<EditTransitionSlice>& transition : project_->transitions())
        transition->updateGraphicsVisible(t);
    for (const std::shared_ptr<EditTrack>& track : project_->tracks())
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            slice->updateGraphicsVisible(t);
    nimbic::GsDevice::handleFiler();
    // Sent before the output step, whose picture call must be the last one until its answer came.
    // Only reads that use decoders open already are started ahead: each sends its one call at once, so no
    // call of theirs (a read after an open) reaches the host between the picture and its answer.
    if (nextSourceMs && sameSpans(t, *nextSourceMs)) {
        nextReads_ = startFrameReads(*nextSourceMs);
        nextReadsAt_ = nextSourceMs;
    }
    if (firstBlock && *firstBlock >= kBlockUsec &&
        sameSoundWindows((*firstBlock - kBlockUsec) / 1000, *firstBlock / 1000))
        blockReads_ = startBlockReads(*firstBlock);
    nimbic::GsDevice::outputFrame(static_cast<std::uint64_t>(step.pts));
    count(&ExportStats::composeUsec, composeStart);
    if (!sentFrame_)
        throw std::runtime_error("the media core rendered no picture at frame " + std::to_string(step.frame));
    Task<std::int64_t> sent = std::move(*sentFrame_);
    sentFrame_.reset();
    const SteadyClock::time_point answerStart = SteadyClock::now();
    const std::int64_t answer = co_await std::move(sent);
    count(&ExportStats::answerUsec, answerStart);
    if (answer != 1)
        throw std::runtime_error("the video encoder took no picture at frame " + std::to_string(step.frame));
}

// Every slice and transition is inside its span at both project times (ms), or outside at both: the reads
// for the later time use the decoders the earlier one left open.
bool ExportRun::sameSpans(std::int64_t a, std::int64_t b) const {
    for (const std::shared_ptr<EditTransitionSlice>& transition : project_->transitions())
        if (transition->isVisibleAt(a) != transition->isVisibleAt(b)) return false;
    for (const std::shared_ptr<EditTrack>& track : project_->tracks())
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            if (slice->covers(a) != slice->covers(b)) return false;
    return true;
}

// The same for the 20 ms sound windows starting at a and b (ms): a slice's audio decoder opens at the first
// window that overlaps it and closes at the first that does not.
bool ExportRun::sameSoundWindows(std::int64_t a, std::int64_t b) const {
    const std::int64_t length = kBlockUsec / 1000;
    for (const std::shared_ptr<EditTrack>& track : project_->tracks()) {
        if (!carriesSound(track->type())) continue;
        for (const std::shared_ptr<EditSlice>& slice : track->slices()) {
            const bool atA = a < slice->end() && a + length > slice->start();
            const bool atB = b < slice->end() && b + length > slice->start();
            if (atA != atB) return false;
        }
    }
    return true;
}

// The slices that sound in the mix, in track order; muted ones are skipped.
std::vector<SoundSource> ExportRun::soundSources() const {
    std::vector<SoundSource> sources;
    for (const std::shared_ptr<EditTrack>& track : project_->tracks()) {
        if (!carriesSound(track->type())) continue;
        for (const std::shared_ptr<EditSlice>& slice : track->slices()) {
            if (!isSoundSlice(slice->type())) continue;
            const std::optional<Level> level = levelOf(*slice);
            if (!level || level->mute) continue;
            sources.push_back(SoundSource{slice, level->volume});
        }
    }
    return sources;
}

// Every sounding slice's samples of one block, all in flight at once (each slice reads its own decoder).
std::vector<SliceSamples> ExportRun::startBlockReads(std::int64_t blockUsec) {
    std::vector<SliceSamples> reads;
    for (SoundSource& source : soundSources()) {
        Task<std::optional<AudioSamples>> read = source.slice->readAudioSamples(blockUsec / 1000, 20);
        reads.push_back(SliceSamples{std::move(source), std::move(read)});
    }
    return reads;
}

// The same, each read started once the one before it has ended.
Task<std::vector<SoundAnswer>> ExportRun::readBlockInTurn(std::int64_t blockUsec) {
    std::vector<SoundAnswer> answers;
    for (SoundSource& source : soundSources()) {
        Task<std::optional<AudioSamples>> read = source.slice->readAudioSamples(blockUsec / 1000, 20);
        std::optional<AudioSamples> samples = co_await std::move(read);
        answers.push_back(SoundAnswer{std::move(source), std::move(samples)});
    }
    co_return answers;
}

// Pushes the block's samples into the mixer in track order, mixes them and sends the result.
void ExportRun::mixBlock(std::vector<SoundAnswer> answers) {
    for (const SoundAnswer& answer : answers) {
        const std::optional<AudioSamples>& samples = answer.samples;
        if (!samples) continue;
        // Right-aligned: a slice that starts inside the block sounds from its start. Whole frames only.
        std::vector<std::uint8_t> block(kBlockBytes, 0);
        const std::size_t bytes = std::min<std::size_t>(samples->size(), kBlockBytes) / 4 * 4;
        std::memcpy(block.data() + (kBlockBytes - bytes), samples->data(), bytes);
        nimbic::BlockingAudioMixerFFI::blockingAudioMixerPushSample(
            mixer_->handle(), answer.source.slice->audioChannel(), block.data(),
            static_cast<std::uint32_t>(kBlockBytes), volumePercent(answer.source.volume));
    }
    nimbic::BlockingAudioMixerFFI::blockingAudioMixerDoMix(mixer_->handle(), mixBuffer_.data(),
                                                           static_cast<std::uint32_t>(kBlockBytes));
    if (!stretcher_) {
        sendAudio(Bytes(mixBuffer_.begin(), mixBuffer_.end()));
        return;
    }
    nimbic::SoundTouchControllerFFI::soundTouchControllerPushSamples(stretcher_->handle(), mixBuffer_.data(),
                                                                     kBlockFrames);
    for (;;) {
        const std::uint32_t k = nimbic::SoundTouchControllerFFI::soundTouchControllerReadSamples(
            stretcher_->handle(), mixBuffer_.data(), kBlockFrames);
        if (k == 0) break;
        sendAudio(Bytes(mixBuffer_.begin(), mixBuffer_.begin() + k * 4));
    }
}

// Sends one block with the next audio pts; its answer is awaited later, in order (awaitSends).
void ExportRun::sendAudio(Bytes samples) {
    const auto frames = static_cast<std::int64_t>(samples.size() / 4);
    Task<std::int64_t> answer = audio_->sendS16Samples(std::move(samples), audioPts_);
    sentBlocks_.push_back(SentBlock{audioPts_, std::move(answer)});
    audioPts_ += frames;
}

// Awaits every block sent so far, oldest first; the first refusal or error is raised once all have ended.
Task<void> ExportRun::awaitSends() {
    std::exception_ptr failure;
    while (!sentBlocks_.empty()) {
        SentBlock block = std::move(sentBlocks_.front());
        sentBlocks_.pop_front();
        try {
            const std::int64_t taken = co_await std::move(block.answer);
            if (taken <= 0)
                throw std::runtime_error("the audio encoder took no samples at " + std::to_string(block.pts));
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// The time stretch holds back some sound; silence pushes it out until the sound reaches the video's end.
void ExportRun::drainStretcher(std::int64_t endPts) {
    const std::int64_t wanted = endPts * kSampleRate / 1000000;
    std::vector<std::uint8_t> silence(kBlockBytes, 0);
    // The stretcher's latency is far below this many blocks; the bound only guards against a stuck one.
    for (int round = 0; round < 500 && audioPts_ < wanted; ++round) {
        nimbic::SoundTouchControllerFFI::soundTouchControllerPushSamples(stretcher_->handle(), silence.data(),
                                                                         kBlockFrames);
        for (;;) {
            if (audioPts_ >= wanted) break;
            const std::uint32_t k = nimbic::SoundTouchControllerFFI::soundTouchControllerReadSamples(
                stretcher_->handle(), mixBuffer_.data(), kBlockFrames);
            if (k == 0) break;
            const std::int64_t take = std::min<std::int64_t>(k, wanted - audioPts_);
            sendAudio(Bytes(mixBuffer_.begin(), mixBuffer_.begin() + take * 4));
        }
    }
}

// Every step runs whatever failed before; the first failure of a step is answered (a writer that could not
// finish its file is a failed export).
Task<std::string> ExportRun::tearDown(bool keepFile) {
    std::string failure;
    const auto note = [&failure](const std::exception_ptr& error) {
        if (failure.empty()) failure = exceptionText(error);
    };
    const auto step = [&note](auto&& call) {
        try {
            call();
        } catch (...) {
            note(std::current_exception());
        }
    };
    // Reads started ahead end before anything they use goes.
    std::vector<Task<void>> ahead = std::move(nextReads_);
    nextReads_.clear();
    std::vector<SliceSamples> blockAhead;
    if (blockReads_) blockAhead = std::move(*blockReads_);
    blockReads_.reset();
    // A read ahead of a frame or block that was not rendered: its failure is no failure of the export.
    try {
        Task<void> frameReads = awaitAll(std::move(ahead));
        co_await std::move(frameReads);
    } catch (...) {
    }
    try {
        Task<std::vector<SoundAnswer>> blockReads = awaitSamples(std::move(blockAhead));
        const std::vector<SoundAnswer> unused = co_await std::move(blockReads);
        static_cast<void>(unused);
    } catch (...) {
    }
    // Blocks still in flight (the loop failed or left before awaiting them) are answered before the audio
    // encoder is flushed.
    try {
        Task<void> sends = awaitSends();
        co_await std::move(sends);
    } catch (...) {
        note(std::current_exception());
    }
    // A picture sent by the last output step is answered before its planes go.
    if (sentFrame_) {
        Task<std::int64_t> sent = std::move(*sentFrame_);
        sentFrame_.reset();
        try {
            const std::int64_t answer = co_await std::move(sent);
            static_cast<void>(answer);
        } catch (...) {
            note(std::current_exception());
        }
    }
    mixBuffer_.clear();
    step([&] {
        if (mixer_) mixer_->destroy();
    });
    step([&] {
        if (!output_) return;
        output_->stop();
        output_->destroy();
    });
    // One step per host object, so that a failed flush or close never leaves the next object open.
    if (audio_) co_await attempt(audio_->flush(), failure);
    if (video_) co_await attempt(video_->flush(), failure);
    if (audio_) co_await attempt(audio_->destroy(), failure);
    if (video_) co_await attempt(video_->destroy(), failure);
    // Only an export that ran to its end, and whose encoders ended well, gets its file moved onto the path.
    if (writer_ && keepFile && failure.empty()) {
        co_await attempt(writer_->destroy(), failure);
    } else if (writer_) {
        co_await attempt(writer_->discard(), failure);
    }
    std::exception_ptr hostFailure;
    if (project_) {
        // Every decoder is closed (awaited) before the project goes, so no frame arrives for a slice that is
        // gone; the project's end then releases the transitions' items and filters, the slices' items and the
        // scene.
        for (const std::shared_ptr<EditTrack>& track : project_->tracks()) {
            for (const std::shared_ptr<EditSlice>& slice : track->slices()) {
                hostFailure = nullptr;
                try {
                    co_await slice->closeDecoder();
                } catch (...) {
                    hostFailure = std::current_exception();
                }
                if (hostFailure)
                    qWarning("export: closing a decoder failed: %s", exceptionText(hostFailure).c_str());
            }
        }
        // Reads that were started and may still await answers are delivered before the thread ends.
        for (int i = 0; i < 10000 && project_->isRefreshing(); ++i) {
            const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
            static_cast<void>(slept);
        }
        const bool settled = co_await embedder::sleepFor(std::chrono::milliseconds(20));
        static_cast<void>(settled);
        step([&] { project_.reset(); });
    }
    stretcher_.reset();
    rasterScope_.reset();
    rasterizer_.reset();
    if (threadContext_) step([] { nimbic::GsDevice::uninitThreadContext(); });
    co_return failure;
}

}  // namespace

Task<void> ExportLoop::run(WorkerContext& context, ExportParam param) {
    ExportRun exportRun(context, std::move(param));
    co_await exportRun.run();
}

}  // namespace cutloom
