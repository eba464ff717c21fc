#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "nimbic/geometry.h"

namespace nimbic {

class GsScene;

// Holds one reference to a media core view that presents into the texture plug-in. Move-only: the reference
// is released exactly once, by destroy(), destroyAll() or the destructor. Every live wrapper (handle not 0)
// is listed in its thread's active views. Confined to its thread.
class GsView {
  public:
    // The draw function of the calling thread's hook: runs inside gsDeviceDrawDisplay on that thread, once
    // per attached view, with a temporary wrapper owning the reference the media core added for the call.
    // The wrapper is released when the function returns or throws (what it throws is logged).
    using DrawFunction = std::function<void(GsView& view)>;

    // A view of width x height pixels presenting through the plug-in's entry into the bridge at
    // outputHandle (the answer of NimbicCore::output). LateInitializationError ("setTexturePtr") before
    // NimbicCore::ensureInitialized on this thread. Holds nothing (handle 0) when a side is above the
    // device's limit (GL_MAX_TEXTURE_SIZE); setSize ignores such a size.
    static GsView create(std::uint32_t width, std::uint32_t height, std::int64_t outputHandle);
    // Takes over one existing reference and joins the thread's active views (0: holds nothing).
    explicit GsView(std::int64_t handle);
    GsView(GsView&& other) noexcept;
    GsView& operator=(GsView&& other) noexcept;
    GsView(const GsView&) = delete;
    GsView& operator=(const GsView&) = delete;
    ~GsView();

    std::int64_t handle() const noexcept { return handle_; }

    Size size() const;
    // Each side rounded to the nearest integer, halves away from zero.
    void setSize(Size size) const;
    // The view's scene with a new reference, or none.
    std::optional<GsScene> scene() const;
    // The view takes its own reference (null: no scene); does nothing on a destroyed view.
    void setScene(const GsScene* scene) const;
    void attach() const;
    void detach() const;
    void present() const;
    // Alpha is always 1.
    void setBackgroundColor(double red, double green, double blue) const;
    void previewPadding(double padding) const;
    double previewScale() const;
    Offset previewOffset() const;
    void userScale(double scale) const;
    // Snap-guide positions; NaN: no guide.
    void setClampX(double x) const;
    void setClampY(double y) const;
    double clampX() const;
    double clampY() const;
    // Only inside the draw hook.
    void drawScene(std::uint32_t width, std::uint32_t height) const;
    void destroy();

    // Releases every live view wrapper of the calling thread, in creation order, and empties the list.
    static void destroyAll();
    // Installs (or with an empty function removes) the process-wide draw hook, bound to the calling thread.
    static void setDrawFunction(DrawFunction function);
    // The calling thread's live view wrappers.
    static std::size_t activeViewCount();

  private:
    void replaceInActiveViews(GsView* previous) noexcept;
    void leaveActiveViews() noexcept;

    std::int64_t handle_ = 0;
};

}  // namespace nimbic
