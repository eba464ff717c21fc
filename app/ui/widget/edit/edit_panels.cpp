/*
 * Chooses the panel class for a LeftPane value and creates a new widget on each call, passing the
 * parent on. Only the video and image panels are given the services.
 */
#include "ui/widget/edit/edit_panels.h"

#include "ui/widget/edit/audio_edit_widget.h"
#include "ui/widget/edit/image_edit_widget.h"
#include "ui/widget/edit/subtitle_edit_widget.h"
#include "ui/widget/edit/transition_edit_widget.h"
#include "ui/widget/edit/video_edit_widget.h"

namespace cutloom {

QWidget* makeEditPanel(EditorContext& editor, LeftPane pane, const MediaPanel::Services& services,
                       QWidget* parent) {
    switch (pane) {
        case LeftPane::Video:
            return new VideoEditWidget(editor, services, parent);
        case LeftPane::Image:
            return new ImageEditWidget(editor, services, parent);
        case LeftPane::Subtitle:
            return new SubtitleEditWidget(editor, parent);
        case LeftPane::Audio:
            return new AudioEditWidget(editor, parent);
        case LeftPane::Transition:
            return new TransitionEditWidget(editor, parent);
        // Listed instead of a default label, so that a compiler's switch warning can point out a
        // pane added to the enum without a case here.
        case LeftPane::Resources:
            break;
    }
    return nullptr;
}

}  // namespace cutloom
