/*
 * Holds the names of the C functions as X macros: a list applies whatever macro it is given as X
 * to each of its names. Expanded with NIMBIC_DETAIL_NAME a list becomes the string table in
 * thread_binding.cpp, and expanded with NIMBIC_DETAIL_SLOT it becomes the Slot enum of a table's
 * source. A name's position in its list is therefore its index into TableBinding::details.
 * NIMBIC_BOUND also uses the name as ::name to take its prototype, so an entry has to match a
 * declared function as well as the exported symbol.
 */
#pragma once

// The C functions each binding table binds, in one list per table. Each table's slots and the names
// resolved for them come from the same list, so a slot can never be bound under another name.
// clang-format off
#define NIMBIC_GS_DEVICE_FUNCTIONS(X) \
    X(createGsDevice)                 \
    X(gsDeviceAddShader)              \
    X(gsDeviceDrawDisplay)            \
    X(gsDeviceEnter)                  \
    X(gsDeviceHandleFilter)           \
    X(gsDeviceInitThreadContext)      \
    X(gsDeviceLeave)                  \
    X(gsDeviceOutputFrame)            \
    X(gsDeviceUninitThreadContext)

// Twenty entries, so slots 0 to 19. Reordering a list is harmless as long as everything that
// includes it is rebuilt, because both expansions shift together.
#define NIMBIC_GS_VIEW_FUNCTIONS(X) \
    X(createGsView)                 \
    X(destroyGsView)                \
    X(gsViewAttach)                 \
    X(gsViewDetach)                 \
    X(gsViewDrawScene)              \
    X(gsViewGetClampX)              \
    X(gsViewGetClampY)              \
    X(gsViewGetPreviewOffset)       \
    X(gsViewGetPreviewScale)        \
    X(gsViewGetScene)               \
    X(gsViewGetSize)                \
    X(gsViewPresent)                \
    X(gsViewSetBackground)          \
    X(gsViewSetClampX)              \
    X(gsViewSetClampY)              \
    X(gsViewSetDrawFunction)        \
    X(gsViewSetPreviewPadding)      \
    X(gsViewSetScene)               \
    X(gsViewSetSize)                \
    X(gsViewSetUserScale)

#define NIMBIC_GS_SCENE_FUNCTIONS(X) \
    X(createGsScene)                 \
    X(destroyGsScene)                \
    X(gsSceneAddItem)                \
    X(gsSceneGetItems)               \
    X(gsSceneGetSize)                \
    X(gsSceneItemCount)              \
    X(gsSceneRemoveItem)             \
    X(gsSceneSortItem)

// The longest list: 27 entries, exactly kMaxTableSlots. One more name makes Slot::kCount 28 and
// stops the build at the static_assert in gs_item_ffi.cpp until kMaxTableSlots is raised.
#define NIMBIC_GS_ITEM_FUNCTIONS(X) \
    X(createGsItem)                 \
    X(destroyGsItem)                \
    X(gsItemDisableDraw)            \
    X(gsItemEnableDraw)             \
    X(gsItemGetPos)                 \
    X(gsItemGetRotation)            \
    X(gsItemGetSize)                \
    X(gsItemGetZValue)              \
    X(gsItemIsHoverable)            \
    X(gsItemIsKeepAspect)           \
    X(gsItemIsSelectable)           \
    X(gsItemIsSelected)             \
    X(gsItemIsVisible)              \
    X(gsItemSetConstantBuffer)      \
    X(gsItemSetCropSize)            \
    X(gsItemSetHoverable)           \
    X(gsItemSetHovered)             \
    X(gsItemSetKeepAspect)          \
    X(gsItemSetPos)                 \
    X(gsItemSetRotation)            \
    X(gsItemSetSelectable)          \
    X(gsItemSetSelected)            \
    X(gsItemSetShader)              \
    X(gsItemSetSize)                \
    X(gsItemSetTexture)             \
    X(gsItemSetVisible)             \
    X(gsItemSetZValue)

#define NIMBIC_GS_TEXTURE_FUNCTIONS(X) \
    X(createGsTexture)                 \
    X(destroyGsTexture)                \
    X(gsTextureBindShaderResource)     \
    X(gsTextureUnbindShaderResource)

// No create or destroy entry here: these functions take no object address, unlike those of the
// scene, item or filter lists.
#define NIMBIC_GS_CONTEXT_FUNCTIONS(X) \
    X(gsContextBindShader)             \
    X(gsContextDrawRect)               \
    X(gsContextSetViewport)            \
    X(gsContextUnbindShader)

// A small list to trace: create gets slot 0, destroy slot 1 and update slot 2, and the enum's
// closing kCount becomes 3.
#define NIMBIC_GS_CONSTANT_BUFFER_FUNCTIONS(X) \
    X(createGsConstantBuffer)                  \
    X(destroyGsConstantBuffer)                 \
    X(gsConstantBufferUpdate)

#define NIMBIC_GS_FILTER_FUNCTIONS(X) \
    X(createGsFilter)                 \
    X(destroyGsFilter)                \
    X(gsFilterAttach)                 \
    X(gsFilterDetach)                 \
    X(gsFilterGetOutputTexture)       \
    X(gsFilterSetGsItem)

#define NIMBIC_GS_OUTPUT_RAW_FUNCTIONS(X) \
    X(createGsOutputRaw)                  \
    X(destroyGsOutputRaw)                 \
    X(gsOutputRawStart)                   \
    X(gsOutputRawStop)

// Slots follow list order and not call order, so createBlockingAudioMixer sits at slot 3, after
// the functions that work on a mixer.
#define NIMBIC_BLOCKING_AUDIO_MIXER_FUNCTIONS(X) \
    X(blockingAudioMixerAddChannel)              \
    X(blockingAudioMixerDoMix)                   \
    X(blockingAudioMixerPushSample)              \
    X(createBlockingAudioMixer)                  \
    X(destroyBlockingAudioMixer)

#define NIMBIC_SOUND_TOUCH_CONTROLLER_FUNCTIONS(X) \
    X(createSoundTouchContoller)                   \
    X(destroySoundTouchController)                 \
    X(soundTouchControllerPushSamples)             \
    X(soundTouchControllerReadSamples)
// clang-format on

// A slot enumerator and a name, for the two expansions of a list.
#define NIMBIC_DETAIL_SLOT(name) name,
// Both expansions end in a comma. X(gsFilterAttach) gives "gsFilterAttach", as an array element
// here and a bare gsFilterAttach, as an enumerator above, which is why an enum can put kCount
// straight after the list.
#define NIMBIC_DETAIL_NAME(name) #name,
