#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/widget/edit/transition_rules.h"
#include "undo/change_stack.h"

class QLabel;
class QPushButton;

namespace cutloom {

class CustomSlider;
class EditSlice;
class EditTrack;
class EditTransitionSlice;
class EditorContext;
class PanelSpinBox;
template <typename T>
class CoustomDropDownMenu;

// The property panel of a transition: its effect, its duration and where it lies at the cut between its left
// and right slice (centred, starting or ending at the cut, or a custom share set with the slider). A
// transition with one slice is joined with the nearest slice on the other side by the alignment choice or
// the slider (the join and the placement are one undo step, removing a transition that held that neighbour
// on that side). The duration box moves the transition while the user types and records its start and
// duration as one step when it loses the focus; every slider movement that moves the transition is one
// step; each effect choice is one.
//
// The panel keeps a mirror of the transition, updated before each push so that the refresh the push runs
// finds it equal; a refresh (every push, undo and redo, another transition coming under edit) updates the
// widgets in place. While the transition has one slice, each refresh selects that slice. A transition of no
// length shows at position 50 and a continuous slider. GUI thread only.
class TransitionEditWidget : public QWidget {
    Q_OBJECT

  public:
    using TransitionAlignment = transition_rules::TransitionAlignment;

    // An effect of the drop-down: its shader id and its label.
    struct TransitionItem {
        QString id;
        QString label;
    };
    // The effects in the order of the drop-down, labelled in the language of the moment.
    static std::vector<TransitionItem> transitionItems();
    // Their ids, in the same order.
    static const std::vector<QString>& effectIds();

    explicit TransitionEditWidget(EditorContext& editor, QWidget* parent = nullptr);
    ~TransitionEditWidget() override;

    const std::shared_ptr<EditTransitionSlice>& transition() const { return transition_; }
    QLabel* heading() const { return heading_; }
    CoustomDropDownMenu<QString>* effectMenu() const { return effects_; }
    PanelSpinBox* durationBox() const { return duration_; }
    CoustomDropDownMenu<int>* alignmentMenu() const { return alignments_; }
    CustomSlider* slider() const { return slider_; }
    QPushButton* backButton() const { return back_; }
    int labelWidth() const { return labelWidth_; }

    // What the panel shows.
    double position() const { return mirror_.position; }
    TransitionAlignment alignment() const { return alignment_; }
    bool oneSided() const { return mirror_.oneSided; }
    bool alignable() const { return mirror_.enabled; }

    // The user's choices, as the controls report them.
    void selectEffect(const QString& id);
    void selectAlignment(TransitionAlignment alignment);
    void moveSlider(double percent);
    // Ends an edit of the duration box as a focus loss would.
    void commitPending();

  private:
    struct Mirror {
        std::int64_t start = 0;
        std::int64_t duration = 100;
        QString shader;
        double position = transition_rules::kNoLengthPosition;
        bool oneSided = true;
        bool enabled = false;
        QString heading;
    };

    void build();
    QWidget* buildTip();
    void updateSliceInfo();
    void showValues();
    std::shared_ptr<EditSlice> nearestSlice(const EditTrack& track, const EditSlice& slice,
                                            transition_rules::Direction direction) const;
    bool hasNeighbourWithinGap(const EditSlice& slice, transition_rules::Direction direction) const;
    double currentPosition() const;
    bool join(ChangeStack::Changes& changes);
    void placeFor(std::int64_t duration);
    void recordStartAndDuration(ChangeStack::Changes& changes);
    void liveDuration(int value);
    void commitDuration(int value);
    void onEditingSliceChanged();

    EditorContext& editor_;
    std::shared_ptr<EditTransitionSlice> transition_;
    Mirror mirror_;
    // The start and duration the box's edit in progress wrote onto the transition; none outside an edit.
    std::optional<transition_rules::Span> live_;
    TransitionAlignment alignment_ = TransitionAlignment::Custom;
    int labelWidth_ = 92;
    QLabel* heading_ = nullptr;
    CoustomDropDownMenu<QString>* effects_ = nullptr;
    PanelSpinBox* duration_ = nullptr;
    CoustomDropDownMenu<int>* alignments_ = nullptr;
    CustomSlider* slider_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace cutloom
