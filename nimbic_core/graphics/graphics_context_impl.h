#pragma once

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "graphics/graphics_context.h"
#include "graphics/ticket_mutex.h"

class GraphicsFilter;
class GraphicsOutput;
class GraphicsScene;
class GraphicsShader;
class GraphicsView;

// Which outputs an output step runs. An output belongs to the thread that attached (started) it: the
// preview thread's step must not render and deliver the export thread's frames. Only the engine's own
// render thread, the one loop of a process that uses it, runs every output.
enum class OutputScope { kCallingThread, kEveryThread };

// The generic half of the engine's one rendering context: registries of live backend objects, the shader
// registry, the BT.709 colour matrices and the frame steps.
//
// Lock order inside the media core, outermost first: this context lock (the engine lock: recursive, and
// fair: frame steps, factories and gsDeviceEnter take turns in arrival order, so a thread that asks for it
// waits at most for the holder and those queued before it, never for a loop that takes it back at once);
// the platform GL context lock; then the object locks (draw-hook lock, a view's
// scene lock, a scene's item-list lock, an item's or filter's lock, the callback locks of the generic
// objects). No object holds one of its own locks while it calls something that takes this lock.
class GraphicsContextImpl : public GraphicsContext {
  public:
    GraphicsContextImpl();
    ~GraphicsContextImpl() override;

    void Lock() { mutex_.Lock(); }
    void Unlock() { mutex_.Unlock(); }

    void InitWinrt() override {}
    void UninitWinrt() override {}
    void AddItem(GraphicsItem* item) override;
    void RemoveItem(GraphicsItem* item) override;
    bool BindShader(const char* name) override;
    void UnbindShader() override;
    void SetViewPort(unsigned x, unsigned y, unsigned width, unsigned height) override;
    void DrawRect(const internal_transform& transform, const internal_vec2& target) override;
    void DrawVertexArray(GraphicsVertex* vertices, unsigned count, unsigned* indices, unsigned index_count,
                         const internal_transform& transform, const internal_vec2& target) override;
    virtual void BuildShader();

    // Registries hold borrowed pointers, each at most once, in registration order. Add appends when
    // absent; Remove erases when present. Objects register when attached, unregister when detached.
    void AddFilter(GraphicsFilter* filter);
    void RemoveFilter(GraphicsFilter* filter);
    void AddScene(GraphicsScene* scene);
    void RemoveScene(GraphicsScene* scene);
    void AddView(GraphicsView* view);
    void RemoveView(GraphicsView* view);
    // The calling thread becomes the output's owner (also when it was registered already).
    void AddOutput(GraphicsOutput* output);
    void RemoveOutput(GraphicsOutput* output);
    // Whether an output of any thread reads the scene's picture (which then keeps the scene's full size).
    bool HasOutputOf(const GraphicsScene* scene);

    // Takes ownership. The first program registered under a name wins; a later one is deleted silently.
    void AddShader(const std::string& name, GraphicsShader* shader);
    GraphicsShader* GetShader(const std::string& name);
    // Empties the registry, deleting every program.
    void ReleaseShader();

    // The frame steps: each holds the context lock for its whole run and visits its registry in order.
    void TickSource();
    void HandleFilters();
    // Draws the scenes in use (HasRef() true), except, for kCallingThread, a scene whose every use is an
    // output owned by another thread: that thread's own step draws it.
    void DrawSceneOutput(OutputScope scope = OutputScope::kCallingThread);
    void DrawViews();
    // Runs the outputs of the scope.
    void DoOutput(uint64_t pts, int count, OutputScope scope = OutputScope::kCallingThread);

    // Limited-range and full-range BT.709 Y'CbCr -> RGB matrices, 16 floats row after row, each row
    // (factor of Y, factor of Cb, factor of Cr, constant), values normalised to 0..1.
    const float* matrix_limit() const { return matrix_limit_; }
    const float* matrix_full() const { return matrix_full_; }

    // Builds one matrix in single-precision floats and logs it at Debug level.
    static void BuildColorMatrix(float kb, float kr, float range, const float min[3], const float max[3],
                                 const float offset[3], float out[16]);

  private:
    struct OwnedOutput {
        GraphicsOutput* output;
        std::thread::id owner;
    };
    bool InScope(const OwnedOutput& entry, OutputScope scope) const;
    // True when every use of the scene is an output of another thread (context lock held).
    bool UsedOnlyByOthers(GraphicsScene* scene) const;

    TicketMutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<GraphicsShader>> shaders_;  // guarded by mutex_
    std::vector<GraphicsItem*> items_;                                          // guarded by mutex_
    std::vector<GraphicsFilter*> filters_;                                      // guarded by mutex_
    std::deque<GraphicsScene*> scenes_;                                         // guarded by mutex_
    std::deque<GraphicsView*> views_;                                           // guarded by mutex_
    std::deque<OwnedOutput> outputs_;                                           // guarded by mutex_
    float matrix_full_[16] = {};
    float matrix_limit_[16] = {};
};
