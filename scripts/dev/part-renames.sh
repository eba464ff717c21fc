#!/usr/bin/env bash
# Renames classes, members and files to the names the design gives them. Idempotent: on a tree that already
# carries the new names it changes nothing, so it can run again after other branches are merged.
# usage: scripts/dev/part-renames.sh   (from the repository's root)
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"

# Files of the tree the renames read: sources, CMake and documentation, third-party code left out.
sources() { git ls-files -- '*.cpp' '*.h' '*.hpp' '*.txt' '*.cmake' '*.md' '*.sh' ':!third_party' ':!scripts/dev/part-renames.sh'; }

# rename_word OLD NEW [PATHSPEC...]: OLD as a whole word becomes NEW in the files given (default: all sources).
rename_word() {
    local old=$1 new=$2; shift 2
    local files
    if (($#)); then
        files=$(git ls-files -- "$@" ':!scripts/dev/part-renames.sh' || true)
    else
        files=$(sources)
    fi
    [[ -n $files ]] || return 0
    printf '%s\n' $files | xargs -r grep -lw -- "$old" | xargs -r sed -i -E "s/\\b$old\\b/$new/g" || true
}

# rename_text REGEX REPLACEMENT [PATHSPEC...]: a sed substitution (extended regex) in the files given.
rename_text() {
    local regex=$1 replacement=$2; shift 2
    local files
    if (($#)); then files=$(git ls-files -- "$@" || true); else files=$(sources); fi
    [[ -n $files ]] || return 0
    printf '%s\n' $files | xargs -r grep -lE -- "$regex" | xargs -r sed -i -E "s/$regex/$replacement/g" || true
}

# move OLD NEW: git mv when OLD still exists.
move() {
    if [[ -e $1 && ! -e $2 ]]; then git mv "$1" "$2"; fi
}

# move_pair DIR OLD NEW: OLD.h/.cpp in DIR become NEW.h/.cpp, and every include or mention of the stem follows.
move_pair() {
    local dir=$1 old=$2 new=$3
    move "$dir/$old.h" "$dir/$new.h"
    move "$dir/$old.cpp" "$dir/$new.cpp"
    rename_word "$old" "$new"
}

# --- host: the audio player
rename_word PcmPlayer PCMPlayer
player=(host/services/src/audio/pcm_player.h host/services/src/audio/pcm_player.cpp
        host/services/src/rows/player_rows.cpp host/tests/services/pcm_player_test.cpp)
rename_word enqueue enqueuePCMData "${player[@]}"
rename_word progressSamples getProgressSamples "${player[@]}"
rename_word bufferSamples getBufferSamples "${player[@]}"

# --- host: device entries
rename_word AudioDirection AudioDeviceType
rename_text 'AudioDeviceType::Input\b' 'AudioDeviceType::input'
rename_text 'AudioDeviceType::Output\b' 'AudioDeviceType::output'
rename_text 'enum class AudioDeviceType \{ Input, Output \}' 'enum class AudioDeviceType { input, output }'

# --- host: decoder objects, Lottie decoder objects, the audio encoder's handler
move_pair host/services/src/media media_decoder decode_handler
rename_word MediaDecoder DecodeHandler 'host/*'
media=(host/services/src/media/decode_handler.h host/services/src/media/decode_handler.cpp)
rename_word VideoCall AsyncVideoDecodeCall "${media[@]}"
rename_word AudioCall AsyncAudioDecodeCall "${media[@]}"
rename_word pendingVideo_ pendingVideoCall_ "${media[@]}"
rename_word pendingAudio_ pendingAudioCall_ "${media[@]}"
rename_word decodingVideo_ decodingVideoCall_ "${media[@]}"
rename_word decodingAudio_ decodingAudioCall_ "${media[@]}"
move host/services/src/lottie/lottie_decoder.h host/services/src/lottie/lottie_handler.h
move host/services/src/lottie/lottie_decoder.cpp host/services/src/lottie/lottie_handler.cpp
rename_text '"lottie\/lottie_decoder\.h"' '"lottie\/lottie_handler.h"' 'host/*'
rename_text '"lottie_decoder\.h"' '"lottie_handler.h"' 'host/*'
rename_word LottieDecoder LottieHandler 'host/*'
lottie=(host/services/src/lottie/lottie_handler.h host/services/src/lottie/lottie_handler.cpp)
rename_word FrameCall AsyncLottieDecodeCall "${lottie[@]}"
rename_word pending_ pendingCall_ "${lottie[@]}"
rename_word decoding_ decodingCall_ "${lottie[@]}"
move_pair host/services/src/rows audio_encoder_rows audio_encoder_handler
rename_word AudioEncoderRows AudioEncoderHandler

# --- app: the editor shell
move_pair app/ui/widget editor_shell edit_app
rename_word EditorShell EditApp
rename_word closeOnce closeApp

# --- app: the resource pane's pages and lists
move_pair app/ui/widget/resource material_page resource_material_page
rename_word MaterialPage ResourceMaterialPage
move_pair app/ui/widget/resource sticker_page resource_sticker_page
rename_word StickerPage ResourceStickerPage
move_pair app/ui/widget/resource transition_page resource_transition_page
rename_word TransitionPage ResourceTransitionPage
move_pair app/ui/widget/resource works_page resource_work_page
rename_word WorksPage ResourceWorkPage
move_pair app/ui/widget/resource sticker_grid sticker_list
rename_word StickerGrid StickerList
move_pair app/ui/widget/resource transition_grid transition_list
rename_word TransitionGrid TransitionList

# --- app: members of the project model, the viewport and the media core's wrappers
rename_text '\bfixedSize\(\)' 'isFixedSize()'
rename_word mixerChannelId audioChannel
rename_word setMixerChannelId setAudioChannel
rename_word mixerChannelId_ audioChannel_
rename_text '\bctrlPressed\(\)' 'isCtrlPressed()'
rename_word setCropSize cropSize 'nimbic/*' 'app/*'
rename_word setPreviewPadding previewPadding 'nimbic/*' 'app/*'
rename_word setUserScale userScale 'nimbic/*' 'app/*'
rename_word setShowWaveform setShowwWaveform app/ui/widget/track/painter/waveform_extraction_singleton.h app/ui/widget/track/painter/waveform_extraction_singleton.cpp
rename_text 'waveforms->setShowWaveform\(' 'waveforms->setShowwWaveform(' 'app/ui/widget/track/painter/edit_slice_painter.cpp'
rename_text 'queue_->setShowWaveform\(' 'queue_->setShowwWaveform(' 'app/tests/track_painter_waveforms_test.cpp'
rename_word ConstantData TransitionConstantData 'app/drawable/edit_transition_slice.*'
rename_text 'EditTransitionSlice::ConstantData\b' 'EditTransitionSlice::TransitionConstantData'
rename_word Alignment TransitionAlignment 'app/ui/widget/edit/transition_rules.*' \
    'app/ui/widget/edit/transition_edit_widget.*' 'app/tests/ui_edit_transition_test.cpp'
