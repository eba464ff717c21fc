/*
 * Keeps lists of borrowed items, filters, scenes, views and outputs, owns the shader programs, and
 * walks each list in a frame step of its own. Registration and steps take the same recursive
 * mutex_, so another thread cannot unregister an object while a step is calling it. Outputs also
 * carry the thread that attached them, which decides whose step draws a scene and delivers its
 * frames. The two colour matrices are built once, in the constructor, and the drawing calls at the
 * end are fallbacks that log a warning.
 */
#include "graphics/graphics_context_impl.h"

#include <algorithm>

#include "graphics/graphics_filter.h"
#include "graphics/graphics_item.h"
#include "graphics/graphics_output.h"
#include "graphics/graphics_scene.h"
#include "graphics/graphics_shader.h"
#include "graphics/graphics_view.h"
#include "graphics/logger.h"
#include "graphics/mutex_locker.h"

namespace {

// Compares addresses, so an object registered twice is still visited once per step and one Remove
// is enough to drop it.
template <class Seq, class T>
void AddOnce(Seq& seq, T* p) {
    if (std::find(seq.begin(), seq.end(), p) == seq.end()) seq.push_back(p);
}

// A repeated Remove does nothing. Erasing in place keeps the other entries in registration order,
// which is the order the steps visit them in.
template <class Seq, class T>
void RemoveIfPresent(Seq& seq, T* p) {
    auto it = std::find(seq.begin(), seq.end(), p);
    if (it != seq.end()) seq.erase(it);
}

}  // namespace

GraphicsContextImpl::GraphicsContextImpl() {
    const float kb = 0.0722f;
    const float kr = 0.2126f;
    const float range = 255.0f;
    const float full_min[3] = {0.0f, 0.0f, 0.0f};
    const float full_max[3] = {255.0f, 255.0f, 255.0f};
    const float full_offset[3] = {0.0f, 128.0f, 128.0f};
    BuildColorMatrix(kb, kr, range, full_min, full_max, full_offset, matrix_full_);
    // Limited-range luma spans 219 codes, so Y is stretched by 255 / 219 = 1.164; the full-range
    // matrix leaves it at 1.
    const float limit_min[3] = {16.0f, 16.0f, 16.0f};
    const float limit_max[3] = {235.0f, 240.0f, 240.0f};
    const float limit_offset[3] = {16.0f, 128.0f, 128.0f};
    BuildColorMatrix(kb, kr, range, limit_min, limit_max, limit_offset, matrix_limit_);
}

GraphicsContextImpl::~GraphicsContextImpl() = default;

// min and max set only the scale of each channel; offset sets its zero point. They are separate
// because chroma is neutral at 128, not at its minimum.
void GraphicsContextImpl::BuildColorMatrix(float kb, float kr, float range, const float min[3],
                                           const float max[3], const float offset[3], float out[16]) {
    const float kg = 1.0f - kb - kr;
    const float sy = range / (max[0] - min[0]);
    // Chroma swings both ways from its centre, so half its span is what scales to 1: 255 / 112 =
    // 2.277 for limited range.
    const float su = range / ((max[1] - min[1]) / 2.0f);
    const float sv = range / ((max[2] - min[2]) / 2.0f);
    const internal_vec3 rows[3] = {
        {sy, 0.0f, sv * (1.0f - kr)},
        {sy, su * (kb - 1.0f) * kb / kg, sv * (kr - 1.0f) * kr / kg},
        {sy, su * (1.0f - kb), 0.0f},
    };
    const internal_vec3 o{-offset[0] / range, -offset[1] / range, -offset[2] / range};
    for (int r = 0; r < 3; ++r) {
        // The dot product folds the offset subtraction into the row's constant. For limited-range
        // red: 1.164 * -16/255 + 1.793 * -128/255 = -0.973.
        const internal_vec4 row{rows[r].x, rows[r].y, rows[r].z, rows[r].dot(o)};
        out[r * 4 + 0] = row.x;
        out[r * 4 + 1] = row.y;
        out[r * 4 + 2] = row.z;
        out[r * 4 + 3] = row.w;
    }
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
    Logger::default_logger()->Debug(
        "\n% f, % f, % f, % f\n% f, % f, % f, % f\n% f, % f, % f, % f\n% f, % f, % f, % f", out[0], out[1],
        out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11], out[12], out[13],
        out[14], out[15]);
}

void GraphicsContextImpl::AddItem(GraphicsItem* item) {
    MutexLocker<TicketMutex> lock(mutex_);
    AddOnce(items_, item);
}

void GraphicsContextImpl::RemoveItem(GraphicsItem* item) {
    MutexLocker<TicketMutex> lock(mutex_);
    RemoveIfPresent(items_, item);
}

void GraphicsContextImpl::AddFilter(GraphicsFilter* filter) {
    MutexLocker<TicketMutex> lock(mutex_);
    AddOnce(filters_, filter);
}

void GraphicsContextImpl::RemoveFilter(GraphicsFilter* filter) {
    MutexLocker<TicketMutex> lock(mutex_);
    RemoveIfPresent(filters_, filter);
}

void GraphicsContextImpl::AddScene(GraphicsScene* scene) {
    MutexLocker<TicketMutex> lock(mutex_);
    AddOnce(scenes_, scene);
}

void GraphicsContextImpl::RemoveScene(GraphicsScene* scene) {
    MutexLocker<TicketMutex> lock(mutex_);
    RemoveIfPresent(scenes_, scene);
}

void GraphicsContextImpl::AddView(GraphicsView* view) {
    MutexLocker<TicketMutex> lock(mutex_);
    AddOnce(views_, view);
}

void GraphicsContextImpl::RemoveView(GraphicsView* view) {
    MutexLocker<TicketMutex> lock(mutex_);
    RemoveIfPresent(views_, view);
}

void GraphicsContextImpl::AddOutput(GraphicsOutput* output) {
    MutexLocker<TicketMutex> lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    for (OwnedOutput& entry : outputs_) {
        // Attaching again keeps the output's place in the order and only moves it to the calling
        // thread, whose steps run it from then on.
        if (entry.output == output) {
            entry.owner = self;
            return;
        }
    }
    outputs_.push_back(OwnedOutput{output, self});
}

void GraphicsContextImpl::RemoveOutput(GraphicsOutput* output) {
    MutexLocker<TicketMutex> lock(mutex_);
    auto it = std::find_if(outputs_.begin(), outputs_.end(),
                           [output](const OwnedOutput& entry) { return entry.output == output; });
    if (it != outputs_.end()) outputs_.erase(it);
}

bool GraphicsContextImpl::HasOutputOf(const GraphicsScene* scene) {
    MutexLocker<TicketMutex> lock(mutex_);
    return std::any_of(outputs_.begin(), outputs_.end(), [scene](const OwnedOutput& entry) {
        return entry.output && entry.output->scene() == scene;
    });
}

bool GraphicsContextImpl::InScope(const OwnedOutput& entry, OutputScope scope) const {
    return scope == OutputScope::kEveryThread || entry.owner == std::this_thread::get_id();
}

// Compares the outputs other threads own with the scene's use count. With two such outputs and a
// count of 2 the answer is true; one further use makes it 3, and the calling thread has to draw
// the scene itself. Needs mutex_ held, since it walks outputs_.
bool GraphicsContextImpl::UsedOnlyByOthers(GraphicsScene* scene) const {
    unsigned others = 0;
    for (const OwnedOutput& entry : outputs_) {
        if (entry.output && entry.output->scene() == scene && !InScope(entry, OutputScope::kCallingThread))
            ++others;
    }
    return others != 0 && others >= scene->use_count();
}

void GraphicsContextImpl::AddShader(const std::string& name, GraphicsShader* shader) {
    // Declared before the lock, so a rejected duplicate is deleted after this call has released
    // mutex_.
    std::unique_ptr<GraphicsShader> owned(shader);
    MutexLocker<TicketMutex> lock(mutex_);
    if (shaders_.find(name) != shaders_.end()) return;  // the first program keeps the name
    shaders_.emplace(name, std::move(owned));
}

// The registry keeps ownership: the pointer is valid until ReleaseShader or the context's
// destruction, so callers must not delete it or hold it past either.
GraphicsShader* GraphicsContextImpl::GetShader(const std::string& name) {
    MutexLocker<TicketMutex> lock(mutex_);
    auto it = shaders_.find(name);
    return it == shaders_.end() ? nullptr : it->second.get();
}

void GraphicsContextImpl::ReleaseShader() {
    MutexLocker<TicketMutex> lock(mutex_);
    shaders_.clear();
}

// The steps iterate by index: a callback may register or unregister objects (the lock is recursive).
void GraphicsContextImpl::TickSource() {
    MutexLocker<TicketMutex> lock(mutex_);
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]) items_[i]->Tick();
    }
}

void GraphicsContextImpl::HandleFilters() {
    MutexLocker<TicketMutex> lock(mutex_);
    for (size_t i = 0; i < filters_.size(); ++i) {
        if (filters_[i]) filters_[i]->Draw();
    }
}

void GraphicsContextImpl::DrawSceneOutput(OutputScope scope) {
    MutexLocker<TicketMutex> lock(mutex_);
    for (size_t i = 0; i < scenes_.size(); ++i) {
        GraphicsScene* scene = scenes_[i];
        // A scene without users is skipped before the ownership test, so no drawing is spent on a
        // picture nobody reads.
        if (!scene || !scene->HasRef()) continue;
        if (scope == OutputScope::kCallingThread && UsedOnlyByOthers(scene)) continue;
        scene->Draw();
    }
}

void GraphicsContextImpl::DrawViews() {
    MutexLocker<TicketMutex> lock(mutex_);
    for (size_t i = 0; i < views_.size(); ++i) {
        if (views_[i]) views_[i]->Draw();
    }
}

void GraphicsContextImpl::DoOutput(uint64_t pts, int count, OutputScope scope) {
    MutexLocker<TicketMutex> lock(mutex_);
    for (size_t i = 0; i < outputs_.size(); ++i) {
        // Copied because Output may unregister this or another entry, which would invalidate a
        // reference into the deque.
        const OwnedOutput entry = outputs_[i];
        if (entry.output && InScope(entry, scope)) entry.output->Output(pts, count);
    }
}

// Fallbacks for a backend to override. Returning false tells the caller that no program is bound.
bool GraphicsContextImpl::BindShader(const char*) {
    Logger::default_logger()->Warn("BindShader is unimplemented");
    return false;
}

void GraphicsContextImpl::UnbindShader() {
    Logger::default_logger()->Warn("UnbindShader is unimplemented");
}

void GraphicsContextImpl::SetViewPort(unsigned, unsigned, unsigned, unsigned) {
    Logger::default_logger()->Warn("SetViewPort is unimplemented");
}

void GraphicsContextImpl::DrawRect(const internal_transform&, const internal_vec2&) {
    Logger::default_logger()->Warn("DrawRect is unimplemented");
}

void GraphicsContextImpl::DrawVertexArray(GraphicsVertex*, unsigned, unsigned*, unsigned,
                                          const internal_transform&, const internal_vec2&) {
    Logger::default_logger()->Warn("DrawVertexArray is unimplemented");
}

void GraphicsContextImpl::BuildShader() {
    Logger::default_logger()->Warn("BuildShader is unimplemented");
}
