#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "detail/native_detail.h"
#include "nimbic/gs_output_raw.h"
#include "nimbic/gs_view.h"
#include "nimbic/late_initialization_error.h"

namespace nimbic {
class NimbicPlatform;
}  // namespace nimbic

namespace nimbic::detail {

// The eleven binding tables, one per media core object family.
enum class TableId : std::size_t {
    GsDevice,
    GsView,
    GsScene,
    GsItem,
    GsTexture,
    GsContext,
    GsConstantBuffer,
    GsFilter,
    GsOutputRaw,
    BlockingAudioMixer,
    SoundTouchController,
    kCount
};
inline constexpr std::size_t kTableCount = static_cast<std::size_t>(TableId::kCount);
inline constexpr std::size_t kMaxTableSlots = 27;  // the item table, the largest

// One table on one thread: its lookup function (empty until NimbicCore::ensureInitialized) and one resolved
// function per slot, made on first use.
struct TableBinding {
    LookupFunction lookup;
    std::array<std::optional<NativeDetailBase>, kMaxTableSlots> details;
};

using DrawFunction = GsView::DrawFunction;
using FrameHandler = GsOutputRaw::FrameHandler;

// Everything the binding keeps per thread. The UI, preview and export threads share no binding state: each
// opens and binds the libraries for itself, keeps its own hook and handler slots and its own view list.
// Only the owning thread touches its instance, so nothing here is locked.
struct ThreadBinding {
    LookupFunction coreLookup;  // NimbicCore's own copy
    std::array<TableBinding, kTableCount> tables;
    void* setTexturePtr = nullptr;             // NimbicFFI: the plug-in's present callback, write-once
    DrawFunction drawFunction;                 // GsView: the draw function the hook trampoline calls
    FrameHandler frameHandler;                 // GsOutputRaw: shared by every raw output of the thread
    std::vector<GsView*> activeViews;          // GsView: live wrappers (handle not 0), in creation order
    std::shared_ptr<NimbicPlatform> platform;  // NimbicPlatform: the channel client

    TableBinding& table(TableId id) { return tables[static_cast<std::size_t>(id)]; }
};

// The calling thread's binding state: the one accessor to it.
ThreadBinding& threadBinding();

// The names a table binds, in slot order.
std::span<const char* const> tableSymbols(TableId id);

// The calling thread's resolved C function of a table slot, resolved on first use with the table's lookup.
// Throws LateInitializationError ("_lookup") before ensureInitialized, LoaderError for a missing export.
template <typename Fn>
Fn* bound(TableId id, std::size_t slot, const char* symbol) {
    TableBinding& table = threadBinding().table(id);
    std::optional<NativeDetailBase>& detail = table.details[slot];
    if (!detail) {
        if (!table.lookup)
            throw LateInitializationError("_lookup", LateInitializationError::Kind::NotInitialized);
        detail.emplace(table.lookup, symbol);
    }
    return reinterpret_cast<Fn*>(detail->address());
}

// A slot enum entry as its index.
template <typename Slot>
constexpr std::size_t slotIndex(Slot slot) {
    return static_cast<std::size_t>(slot);
}

}  // namespace nimbic::detail

// In a table's source: the calling thread's bound C function `name` of that table, typed by the exported
// prototype. Needs `kTable` and `enum class Slot` (from the table's list) in scope.
#define NIMBIC_BOUND(name) \
    ::nimbic::detail::bound<decltype(::name)>(kTable, ::nimbic::detail::slotIndex(Slot::name), #name)
