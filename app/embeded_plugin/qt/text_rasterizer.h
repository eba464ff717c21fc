#pragma once

#include <optional>

#include "embedder/task.h"
#include "embeded_plugin/qt/text_picture.h"
#include "embeded_plugin/qt/text_raster_request.h"

namespace cutloom {

// How a thread gets subtitle text drawn. Text layout needs the toolkit's text engine, which only the GUI
// thread has, so the project model (Qt Core only) reaches the drawing through this interface and the one
// rasterizer installed on its thread: UI start-up installs the direct painter (LocalTextPainter) on the GUI
// thread, an export thread installs a ProxyTextRasterizer over the GUI thread's UiProxy port. A thread with
// none installed gets no pictures. Header-only: the model includes it without linking the toolkit.
class TextRasterizer {
  public:
    virtual ~TextRasterizer() = default;

    // The picture, or none when it cannot be drawn (a size too large for a picture, a failed answer of the
    // GUI thread). Resumes on the calling thread.
    virtual embedder::Task<std::optional<TextPicture>> drawText(TextRasterRequest request) = 0;
    // The laid-out size of the text in its widest style; none where no layout can be made synchronously
    // (off the GUI thread).
    virtual std::optional<TextSize> measureText(const TextMeasureRequest& request) const = 0;

    // The calling thread's rasterizer, or null.
    static TextRasterizer* current() { return slot(); }

    // Installs a rasterizer on the calling thread for the scope's life and puts the previous one back after
    // it. The rasterizer must outlive the scope; both live on the calling thread.
    class Scope {
      public:
        explicit Scope(TextRasterizer& rasterizer) : previous_(slot()) { slot() = &rasterizer; }
        ~Scope() { slot() = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        TextRasterizer* previous_;
    };

  private:
    static TextRasterizer*& slot() {
        thread_local TextRasterizer* installed = nullptr;
        return installed;
    }
};

}  // namespace cutloom
