#pragma once

namespace cutloom {

class TrackViewportModel;
class VideoThumbnailReader;
class WaveformExtractionSingleton;

// What the slice painters of one canvas share: the viewport (waveform switch), the process's waveforms and
// thumbnail reader. All must outlive the painters; GUI thread only.
struct SlicePainterServices {
    TrackViewportModel* viewport = nullptr;
    WaveformExtractionSingleton* waveforms = nullptr;
    VideoThumbnailReader* thumbnails = nullptr;
};

}  // namespace cutloom
