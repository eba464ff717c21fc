/*
 * Supplies the per-thread binding state and the symbol names of each table. The names are constant
 * arrays built from the lists and shared by all threads, while the state is a separate instance
 * for each thread.
 */
#include "detail/thread_binding.h"

#include "detail/symbol_lists.h"

namespace nimbic::detail {

namespace {

constexpr const char* kGsDevice[] = {NIMBIC_GS_DEVICE_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsView[] = {NIMBIC_GS_VIEW_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsScene[] = {NIMBIC_GS_SCENE_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsItem[] = {NIMBIC_GS_ITEM_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsTexture[] = {NIMBIC_GS_TEXTURE_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsContext[] = {NIMBIC_GS_CONTEXT_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsConstantBuffer[] = {NIMBIC_GS_CONSTANT_BUFFER_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsFilter[] = {NIMBIC_GS_FILTER_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kGsOutputRaw[] = {NIMBIC_GS_OUTPUT_RAW_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kBlockingAudioMixer[] = {NIMBIC_BLOCKING_AUDIO_MIXER_FUNCTIONS(NIMBIC_DETAIL_NAME)};
constexpr const char* kSoundTouchController[] = {NIMBIC_SOUND_TOUCH_CONTROLLER_FUNCTIONS(NIMBIC_DETAIL_NAME)};

// Indexed by TableId, so the rows must stand in the enum's order.
constexpr std::span<const char* const> kSymbols[] = {
    kGsDevice,
    kGsView,
    kGsScene,
    kGsItem,
    kGsTexture,
    kGsContext,
    kGsConstantBuffer,
    kGsFilter,
    kGsOutputRaw,
    kBlockingAudioMixer,
    kSoundTouchController,
};
// Catches a missing or extra row, but not two rows that have changed places.
static_assert(std::size(kSymbols) == kTableCount);

}  // namespace

// The instance is built at a thread's first call and destroyed when that thread ends, so the
// reference must not outlive the thread.
ThreadBinding& threadBinding() {
    thread_local ThreadBinding binding;
    return binding;
}

// There is no range check: kCount is not a valid argument.
std::span<const char* const> tableSymbols(TableId id) {
    return kSymbols[static_cast<std::size_t>(id)];
}

}  // namespace nimbic::detail
