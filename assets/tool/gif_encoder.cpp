/*
 * Turns each job's frames into raw pixels, pipes them to an ffmpeg process and adds the finished
 * GIF to the asset list. Jobs run in batches of parallel_ processes: all of a batch are started
 * and fed, then awaited in job order, and only then does the next batch begin. The first failure
 * throws and ends the whole encoding.
 */
#include "gif_encoder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "asset_list.h"

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// The frames as one stream of straight-alpha RGBA bytes.
QByteArray rawFrames(const GifEncoder::Job& job) {
    QByteArray bytes;
    const QSize size = job.frames.front().size();
    for (const QImage& frame : job.frames) {
        // The raw stream has no frame headers: ffmpeg cuts it by the one size given in the
        // arguments, so a frame of another size would shift all that follow.
        if (frame.size() != size) fail(job.path + QStringLiteral(": frames differ in size"));
        const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
        // Copied row by row, so the stream holds pixels only. A 100 x 50 frame adds 100 * 4 * 50 =
        // 20000 bytes.
        for (int y = 0; y < rgba.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    }
    return bytes;
}

QStringList arguments(const GifEncoder::Job& job, const QString& target) {
    // Needs at least one frame; encode checks that before calling.
    const QSize size = job.frames.front().size();
    return {
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
        QStringLiteral("-pixel_format"), QStringLiteral("rgba"), QStringLiteral("-video_size"),
        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-framerate"),
        QString::number(job.fps), QStringLiteral("-i"), QStringLiteral("pipe:0"),
        QStringLiteral("-filter_complex"),
        QStringLiteral("split[a][b];[a]palettegen=max_colors=128:reserve_transparent=1:stats_mode=full[p];"
                       "[b][p]paletteuse=dither=none:alpha_threshold=128"),
        // Every frame whole: with partial frames a pixel that turns transparent would keep showing the
        // frame before.
        QStringLiteral("-gifflags"), QStringLiteral("-offsetting-transdiff"), QStringLiteral("-loop"),
        QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("gif"), target};
}

}  // namespace

// At least 1, because encode advances by this number and would never move on with 0.
GifEncoder::GifEncoder(QString ffmpeg, int parallel)
    : ffmpeg_(std::move(ffmpeg)), parallel_(std::max(1, parallel)) {}

void GifEncoder::encode(const QList<Job>& jobs, AssetList& out) const {
    for (qsizetype first = 0; first < jobs.size(); first += parallel_) {
        // Ten jobs with parallel_ 4 give the batches 0 to 3, 4 to 7 and 8 to 9.
        const qsizetype last = std::min(jobs.size(), first + parallel_);
        // Owns the batch's processes. When a failure throws, destroying them kills those still
        // running.
        std::vector<std::unique_ptr<QProcess>> running;
        for (qsizetype i = first; i < last; ++i) {
            const Job& job = jobs[i];
            if (job.frames.isEmpty()) fail(job.path + QStringLiteral(": no frames"));
            const QString target = out.absolute(job.path);
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                fail(QStringLiteral("cannot create ") + target);
            auto process = std::make_unique<QProcess>();
            process->setProgram(ffmpeg_);
            process->setArguments(arguments(job, target));
            process->start();
            if (!process->waitForStarted())
                fail(QStringLiteral("cannot start %1: %2").arg(ffmpeg_, process->errorString()));
            process->write(rawFrames(job));
            // Takes effect once the buffered frames are written. The end of input is how ffmpeg
            // learns that no more frames come.
            process->closeWriteChannel();
            running.push_back(std::move(process));
        }
        // Hand every process all its frames first (ffmpeg reads them all before it writes), so the runs
        // overlap.
        for (const auto& process : running)
            while (process->bytesToWrite() > 0 && process->waitForBytesWritten(120000)) {
            }
        for (qsizetype i = first; i < last; ++i) {
            // running starts at 0 in every batch while i counts over all jobs, hence the
            // subtraction.
            QProcess& process = *running[static_cast<std::size_t>(i - first)];
            const bool finished = process.waitForFinished(120000);
            if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                fail(QStringLiteral("ffmpeg failed on %1: %2")
                         .arg(jobs[i].path, QString::fromUtf8(process.readAllStandardError()).trimmed()));
            out.adopt(jobs[i].path);
        }
    }
}
