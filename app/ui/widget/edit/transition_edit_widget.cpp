/*
 * Edits one transition on a track: its effect, duration, alignment and position between two
 * slices. The panel keeps a mirror of the recorded values; duration, alignment and slider edits
 * write to the transition first, then compare it with the mirror to build the before and after of
 * one undo group. Pushing that group brings a refresh back into the panel, which rewrites the
 * widgets only where the mirror differs. Typing a duration moves the transition without recording,
 * and ending the edit records it. A transition hanging on a single slice is joined to the nearest
 * neighbour when an alignment is chosen or the slider moves.
 */
#include "ui/widget/edit/transition_edit_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "l10n.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/panel_parts.h"
#include "ui/widget/edit/panel_spin_box.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/custom_slider.h"
#include "undo/edit_transition_slice_change.h"
#include "undo/graphics_property_changes.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_duration_change.h"
#include "undo/slice_pts_change.h"

namespace cutloom {
namespace {

using transition_rules::Direction;
using transition_rules::Sides;
using transition_rules::Span;

// Upper bound of the duration box in milliseconds, so 20 seconds.
constexpr int kMaxDuration = 20'000;
constexpr int kRowHeight = 30;

// Null stands for both no slice and a slice of another type, so callers need to test only the one
// pointer.
std::shared_ptr<EditTransitionSlice> transitionOf(const std::shared_ptr<EditSlice>& slice) {
    if (!slice || slice->type() != EditSliceType::transition) return {};
    return std::dynamic_pointer_cast<EditTransitionSlice>(slice);
}

Span spanOf(const EditSlice& slice) {
    return {slice.start(), slice.duration()};
}

// A missing side becomes nullopt, which lets a transition with only one slice go through the same
// position rule as one with two.
std::optional<Span> spanOf(const std::shared_ptr<EditSlice>& slice) {
    if (!slice) return std::nullopt;
    return spanOf(*slice);
}

// The labels of the alignments in the language of the moment the panel opens.
std::map<int, QString> alignmentLabels() {
    // The keys are the numeric values that the alignment menu casts to and from
    // TransitionAlignment, so they must stay in step with that enum and with the menu's item list.
    return {
        {0, LanguageProvider::getSplitCenter()},
        {1, LanguageProvider::getSplitStart()},
        {2, LanguageProvider::getSplitEnd()},
        {3, LanguageProvider::getSplitCustom()},
    };
}

}  // namespace

// The ids are the strings kept as the transition's shader, while the labels are only for display.
// Labels are fetched again on each call, so nothing here holds on to the texts of an earlier
// language.
std::vector<TransitionEditWidget::TransitionItem> TransitionEditWidget::transitionItems() {
    return {
        {QStringLiteral("clip_cross"), LanguageProvider::getClipCross()},
        {QStringLiteral("clip_open"), LanguageProvider::getClipOpen()},
        {QStringLiteral("clip_box"), LanguageProvider::getClipBox()},
        {QStringLiteral("clip_banding"), LanguageProvider::getClipBanding()},
        {QStringLiteral("trans_move"), LanguageProvider::getClipMove()},
        {QStringLiteral("clip_herase"), LanguageProvider::getClipHerase()},
        {QStringLiteral("over_white"), LanguageProvider::getOverWhite()},
        {QStringLiteral("clip_circle"), LanguageProvider::getClipCircle()},
        {QStringLiteral("scale_in"), LanguageProvider::getClipCentre()},
        {QStringLiteral("clip_winshades"), LanguageProvider::getClipWinshades()},
        {QStringLiteral("over_black"), LanguageProvider::getOverBlack()},
        {QStringLiteral("scale_boxes"), LanguageProvider::getScaleBoxes()},
        {QStringLiteral("over_cross"), LanguageProvider::getOverCross()},
        {QStringLiteral("clip_radial"), LanguageProvider::getClipRadial()},
    };
}

// Built once, on the first call, in the order of transitionItems. Only the ids are kept, because
// cached labels would outlive a change of language.
const std::vector<QString>& TransitionEditWidget::effectIds() {
    static const std::vector<QString> ids = [] {
        std::vector<QString> all;
        for (const TransitionItem& item : transitionItems())
            all.push_back(item.id);
        return all;
    }();
    return ids;
}

// The order matters. The transition is looked up before build, which reads its duration;
// updateSliceInfo comes after build because it asks the duration box whether it is being edited.
// The explicit showValues is still needed, as updateSliceInfo returns without showing anything
// when there is no transition or nothing differs from the mirror's defaults. The signals are
// connected last, when the widgets they reach exist.
TransitionEditWidget::TransitionEditWidget(EditorContext& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("transitionEditWidget"));
    labelWidth_ = LanguageProvider::isEnglish() ? 92 : 70;
    transition_ = transitionOf(editor_.viewport().editingSlice());
    build();
    updateSliceInfo();
    showValues();
    connect(&ChangeStack::instance(), &ChangeStack::changed, this, &TransitionEditWidget::updateSliceInfo);
    connect(&editor_.viewport(), &TrackViewportModel::changed, this,
            &TransitionEditWidget::onEditingSliceChanged);
}

TransitionEditWidget::~TransitionEditWidget() {
    // The listeners go first: the commit below must not refresh a panel that is being torn down.
    disconnect(&ChangeStack::instance(), nullptr, this, nullptr);
    disconnect(&editor_.viewport(), nullptr, this, nullptr);
    // This has to happen in the destructor's body: the duration box is a child widget, deleted
    // later by the QWidget base, and its commit callback still uses this panel's members.
    commitPending();
}

// The duration box is the one control here that can hold a value not yet recorded; effect,
// alignment and slider record as they change.
void TransitionEditWidget::commitPending() {
    if (duration_) duration_->commitPending();
}

void TransitionEditWidget::build() {
    const intl::S& s = intl::S::of(&editor_.window());
    panel_parts::fillPanelGround(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    heading_ = panel_parts::panelTitle(QString(), this);
    heading_->setObjectName(QStringLiteral("transitionHeading"));
    column->addWidget(heading_);

    // The effect.
    auto* effectRow = new QWidget(this);
    effectRow->setFixedHeight(kRowHeight);
    QHBoxLayout* effect = panel_parts::bareRow(effectRow, 8);
    QLabel* effectLabel = panel_parts::styleText(s.trans_type(), effectRow);
    effect->addWidget(effectLabel);
    CoustomDropDownMenu<QString>::Options effects;
    effects.geometry = {QSize(105, 26), 200, std::nullopt};
    effects.itemHeight = 20;
    effects.items = QList<QString>(effectIds().begin(), effectIds().end());
    // The labels are copied into the callback, so an open panel keeps the language it was built
    // in. An id that is not in the list is shown as it is instead of as an empty text.
    effects.textOf = [items = transitionItems()](const QString& id) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&id](const TransitionItem& item) { return item.id == id; });
        return found != items.end() ? found->label : id;
    };
    // It takes its own copy of textOf, since the options object is a local that is moved into the
    // menu below.
    effects.paintItem = [textOf = effects.textOf](QPainter& painter, const QRect& row, const QString& id,
                                                  bool hovered) {
        panel_parts::paintMenuRow(painter, row, textOf(id), hovered);
    };
    effects.onChange = [this](const QString& id) { selectEffect(id); };
    effects_ = new CoustomDropDownMenu<QString>(std::move(effects), effectRow);
    effects_->setObjectName(QStringLiteral("effectMenu"));
    effect->addWidget(effects_);
    effect->addStretch(1);
    column->addWidget(effectRow);

    // The duration.
    auto* durationRow = new QWidget(this);
    durationRow->setFixedHeight(kRowHeight);
    QHBoxLayout* duration = panel_parts::bareRow(durationRow, 8);
    QLabel* durationLabel = panel_parts::styleText(s.trans_duration(), durationRow);
    duration->addWidget(durationLabel);
    PanelSpinBox::Options box;
    box.minimum = 0;
    box.maximum = kMaxDuration;
    box.value = transition_ ? static_cast<int>(transition_->duration()) : 0;
    box.onLive = [this](int value) { liveDuration(value); };
    // The box's own before value is ignored: recordStartAndDuration takes the before from the
    // mirror, which also holds the start that a new duration may shift.
    box.onCommit = [this](int, int after) { commitDuration(after); };
    duration_ = new PanelSpinBox(std::move(box), durationRow);
    duration->addWidget(duration_);
    duration->addWidget(panel_parts::styleText(s.trans_millisec(), durationRow));
    duration->addStretch(1);
    column->addWidget(durationRow);

    // The alignment and the position slider.
    auto* alignRow = new QWidget(this);
    alignRow->setFixedHeight(kRowHeight);
    QHBoxLayout* align = panel_parts::bareRow(alignRow, 8);
    QLabel* alignLabel = panel_parts::styleText(s.trans_align(), alignRow);
    align->addWidget(alignLabel);
    CoustomDropDownMenu<int>::Options alignments;
    alignments.geometry = {QSize(105, 26), std::nullopt, std::nullopt};
    alignments.itemHeight = 20;
    alignments.items = {0, 1, 2, 3};
    // map::at throws for a key it does not have, so a value added to the items above needs a label
    // in alignmentLabels too.
    alignments.textOf = [labels = alignmentLabels()](const int& value) { return labels.at(value); };
    alignments.paintItem = [textOf = alignments.textOf](QPainter& painter, const QRect& row, const int& value,
                                                        bool hovered) {
        panel_parts::paintMenuRow(painter, row, textOf(value), hovered);
    };
    alignments.onChange = [this](const int& value) {
        selectAlignment(static_cast<TransitionAlignment>(value));
    };
    alignments_ = new CoustomDropDownMenu<int>(std::move(alignments), alignRow);
    alignments_->setObjectName(QStringLiteral("alignmentMenu"));
    align->addWidget(alignments_);
    CustomSlider::Options slider;
    slider.minimum = 0;
    slider.maximum = 100;
    // On construction the mirror still has its default here; the real position arrives with the
    // showValues call that follows build.
    slider.value = mirror_.position;
    slider_ = new CustomSlider(slider, alignRow);
    slider_->setObjectName(QStringLiteral("positionSlider"));
    slider_->setFixedWidth(90);
    connect(slider_, &CustomSlider::valueChanged, this, &TransitionEditWidget::moveSlider);
    align->addWidget(slider_);
    align->addStretch(1);
    column->addWidget(alignRow);

    // One label column: its width for the language, wider where a label needs it (the fonts here may run
    // wider than the ones the widths were chosen for).
    int labelColumn = labelWidth_;
    for (const QLabel* label : {effectLabel, durationLabel, alignLabel})
        labelColumn = std::max(labelColumn, label->sizeHint().width());
    // A second pass, because the widest label is known only after all three were measured. With a
    // base of 70 and hints of 64, 81 and 59, all three become 81 wide and the controls line up.
    for (QLabel* label : {effectLabel, durationLabel, alignLabel})
        label->setFixedWidth(labelColumn);

    column->addWidget(buildTip());
    column->addStretch(1);

    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->addStretch(1);
    back_ = panel_parts::filledButton(s.back(), 82, 38, this);
    back_->setObjectName(QStringLiteral("backButton"));
    // A duration still being typed is recorded first, while this transition is still the one under
    // edit, and only then is the panel closed.
    connect(back_, &QPushButton::clicked, this, [this] {
        commitPending();
        panel_parts::closePanel(editor_.viewport(), editor_.viewport().editingSlice());
    });
    backRow->addWidget(back_);
    column->addLayout(backRow);
}

// The four texts go through a single arg call, which fills all the places in one pass. Chained
// calls would take a %2 inside a translated text for a placeholder.
QWidget* TransitionEditWidget::buildTip() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* tip = new QLabel(this);
    tip->setObjectName(QStringLiteral("transitionTip"));
    tip->setTextFormat(Qt::RichText);
    tip->setWordWrap(true);
    tip->setAlignment(Qt::AlignHCenter);
    // Catalogue texts, escaped all the same: the middle piece is bold, the second line on its own.
    tip->setText(QStringLiteral("<div style=\"color:#009fff; font-size:13px;\">%1<b>%2</b>%3<br>%4</div>")
                     .arg(s.trans_attation1_left().toHtmlEscaped(), s.trans_attation1_bold().toHtmlEscaped(),
                          s.trans_attation1_right().toHtmlEscaped(), s.trans_attation2().toHtmlEscaped()));
    return tip;
}

// The two vectors grow together, so the index found among the spans also names the slice. The
// slice itself and the transitions on the track are left out, otherwise one of them could be found
// as the neighbour. Returns null when nothing lies in that direction.
std::shared_ptr<EditSlice> TransitionEditWidget::nearestSlice(const EditTrack& track, const EditSlice& slice,
                                                              Direction direction) const {
    std::vector<std::shared_ptr<EditSlice>> others;
    std::vector<Span> spans;
    for (const std::shared_ptr<EditSlice>& other : track.slices()) {
        if (other.get() == &slice || other->type() == EditSliceType::transition) continue;
        others.push_back(other);
        spans.push_back(spanOf(*other));
    }
    const std::optional<std::size_t> found = transition_rules::nearest(spans, spanOf(slice), direction);
    return found ? others[*found] : nullptr;
}

// The gap is measured from the facing edges. Looking after a slice that ends at 5000 to a
// neighbour starting at 5040 gives 40; looking before a slice that starts at 5000 to one ending at
// 4900 gives 100. Overlapping slices give a negative gap. A slice without a track or a neighbour
// counts as not within the gap.
bool TransitionEditWidget::hasNeighbourWithinGap(const EditSlice& slice, Direction direction) const {
    const std::shared_ptr<EditTrack> track = editor_.project().getSliceTrack(slice);
    if (!track) return false;
    const std::shared_ptr<EditSlice> neighbour = nearestSlice(*track, slice, direction);
    if (!neighbour) return false;
    const std::int64_t gap =
        direction == Direction::After ? neighbour->start() - slice.end() : slice.start() - neighbour->end();
    return transition_rules::enabledForGap(gap);
}

// Needs a transition, but not both of its slices: a missing one is passed on as nullopt. The
// result is on the slider's scale of 0 to 100.
double TransitionEditWidget::currentPosition() const {
    return transition_rules::position(spanOf(transition_->leftSlice()), spanOf(transition_->rightSlice()),
                                      spanOf(*transition_));
}

// Runs on each change of the stack, so it first builds the next mirror and touches the widgets
// only if something shown has changed. The start is written to the mirror directly because no
// widget shows it, yet the next undo step needs it as its before value.
void TransitionEditWidget::updateSliceInfo() {
    if (!transition_) return;
    // While the box is being edited the transition holds the typed value, which no step has recorded: a
    // refresh then (an undo or a redo of another step) keeps the recorded start and duration in the mirror,
    // so the edit's end still records the change from them. A step that moved the transition itself
    // replaced the typed value: the mirror takes the transition's values again.
    const bool typed = duration_->editing() && live_ == Span{transition_->start(), transition_->duration()};
    // Say 1000 is recorded and 1500 typed. While the transition still holds the typed span, the
    // mirror stays at 1000 and the commit records 1000 to 1500. If an undo sets the transition to
    // 800 meanwhile, it no longer equals live_, and the mirror takes 800.
    if (!typed) {
        live_.reset();
        mirror_.start = transition_->start();
    }
    const std::shared_ptr<EditSlice> left = transition_->leftSlice();
    const std::shared_ptr<EditSlice> right = transition_->rightSlice();
    Mirror next = mirror_;
    bool selectedNow = false;
    if (!left || !right) {
        next.heading = LanguageProvider::getTransIndependent();
        next.oneSided = true;
        next.enabled = false;
        next.position = currentPosition();
        // The one slice is shown selected while the transition hangs on it.
        if (const std::shared_ptr<EditSlice>& slice = left ? left : right) {
            // Remembers whether the selection really changes, so that the track is notified below
            // only then and not on each refresh.
            selectedNow = !slice->selected();
            slice->setSelected(true);
            next.enabled = hasNeighbourWithinGap(*slice, left ? Direction::After : Direction::Before);
        }
    } else {
        // With two slices the heading names the side the user selected; the right one is also the
        // answer when neither is selected.
        next.heading =
            left->selected() ? LanguageProvider::getTransLeft() : LanguageProvider::getTransRight();
        next.oneSided = false;
        next.enabled = true;
        next.position = currentPosition();
    }
    next.shader = transition_->shader();
    next.duration = typed ? mirror_.duration : transition_->duration();
    // Comes before the early return, since the selection can change while the mirrored values stay
    // the same.
    if (selectedNow) editor_.project().trackNotifier().update();
    if (next.heading == mirror_.heading && next.enabled == mirror_.enabled && next.shader == mirror_.shader &&
        next.oneSided == mirror_.oneSided && next.position == mirror_.position &&
        next.duration == mirror_.duration)
        return;
    mirror_ = next;
    // The alignment is not read from the transition; it is worked out again from the position, the
    // number of sides and the alignment shown so far. Callers that must keep a user's choice
    // therefore set it again after a push.
    alignment_ = transition_rules::alignmentFor(mirror_.position, mirror_.oneSided ? Sides::One : Sides::Two,
                                                alignment_);
    showValues();
}

void TransitionEditWidget::showValues() {
    heading_->setText(mirror_.heading);
    effects_->setValue(mirror_.shader);
    duration_->showCommitted(static_cast<int>(mirror_.duration));
    alignments_->setValue(static_cast<int>(alignment_));
    alignments_->setEnabled(mirror_.enabled);
    // Without the blocker, setting the value could emit valueChanged and run moveSlider, and a
    // mere refresh would move the transition and add an undo step. It holds until the end of the
    // method.
    const QSignalBlocker blocker(slider_);
    slider_->setDivisions(transition_rules::sliderDivisions(mirror_.duration));
    slider_->setValue(mirror_.position);
    slider_->setLook(mirror_.enabled ? CustomSlider::Look::Active : CustomSlider::Look::Inactive);
}

// Gives a one-sided transition its second slice and appends the changes for it, leaving the push
// to the caller so that joining and placing are one undo step. False means nothing was touched:
// the transition already has both slices or has none, or there is no track or neighbour.
bool TransitionEditWidget::join(ChangeStack::Changes& changes) {
    const std::shared_ptr<EditSlice> left = transition_->leftSlice();
    const std::shared_ptr<EditSlice> right = transition_->rightSlice();
    if ((left && right) || (!left && !right)) return false;
    EditProject& project = editor_.project();
    const std::shared_ptr<EditSlice>& own = left ? left : right;
    const std::shared_ptr<EditTrack> track = project.getSliceTrack(*own);
    if (!track) return false;
    const std::shared_ptr<EditSlice> neighbour =
        nearestSlice(*track, *own, left ? Direction::After : Direction::Before);
    if (!neighbour) return false;
    // A transition already hanging on the neighbour's side goes in the same step.
    const std::shared_ptr<EditTransitionSlice> other =
        left ? project.getTransitionByRightSlice(neighbour.get())
             : project.getTransitionByLeftSlice(neighbour.get());
    // With a left slice, the neighbour is about to become the right slice, so a transition that
    // already has it as its right slice must give way. The comparison keeps this transition from
    // removing itself.
    if (other && other != transition_)
        changes.push_back(std::make_unique<RemoveTransitionChange>(project, other));
    if (left) {
        transition_->setRightSlice(neighbour);
        changes.push_back(std::make_unique<EditTransitionSliceChange>(transition_, WeakTransition{left, {}},
                                                                      WeakTransition{left, neighbour}));
    } else {
        transition_->setLeftSlice(neighbour);
        changes.push_back(std::make_unique<EditTransitionSliceChange>(transition_, WeakTransition{{}, right},
                                                                      WeakTransition{neighbour, right}));
    }
    // Set at once, because the caller goes on to place the transition as a two-sided one before
    // any refresh runs.
    mirror_.oneSided = false;
    return true;
}

// Reads alignment_ and the mirrored position, so both must be up to date before the call. With one
// slice missing it does nothing, which is why callers with a new duration set it on the transition
// themselves first.
void TransitionEditWidget::placeFor(std::int64_t duration) {
    const std::shared_ptr<EditSlice> left = transition_->leftSlice();
    const std::shared_ptr<EditSlice> right = transition_->rightSlice();
    if (!left || !right) return;
    const Span placed =
        transition_rules::place(alignment_, duration, spanOf(*left), spanOf(*right), mirror_.position);
    transition_->setStart(placed.start);
    transition_->setDuration(placed.duration);
}

// With a mirror of start 4000 and duration 1000 and a transition now at 3750 and 1500, this
// appends 4000 to 3750 and 1000 to 1500. The mirror then takes the new values, so a second call
// would append nothing. It must run after the transition was moved and before the group is pushed.
void TransitionEditWidget::recordStartAndDuration(ChangeStack::Changes& changes) {
    EditProject& project = editor_.project();
    if (transition_->start() != mirror_.start) {
        changes.push_back(
            std::make_unique<SlicePtsChange>(project, transition_, mirror_.start, transition_->start()));
        mirror_.start = transition_->start();
    }
    if (transition_->duration() != mirror_.duration) {
        changes.push_back(std::make_unique<SliceDurationChange>(project, transition_, mirror_.duration,
                                                                transition_->duration()));
        mirror_.duration = transition_->duration();
    }
}

void TransitionEditWidget::liveDuration(int value) {
    if (!transition_) return;
    transition_->setDuration(value);
    placeFor(value);
    // Read back from the transition rather than taken from the typed value, because placing may
    // have changed it and updateSliceInfo compares for exact equality.
    live_ = Span{transition_->start(), transition_->duration()};
    // The preview and the timeline follow the typing; nothing is recorded yet.
    EditProject& project = editor_.project();
    project.setPreviewPts(project.previewPts());
}

void TransitionEditWidget::commitDuration(int value) {
    // Cleared before the push, so that the refresh it causes no longer treats the transition as
    // being typed into.
    live_.reset();
    if (!transition_) return;
    transition_->setDuration(value);
    placeFor(value);
    ChangeStack::Changes changes;
    recordStartAndDuration(changes);
    // Typing 1500 and then returning to the recorded 1000 leaves no difference, and no empty undo
    // step is added.
    if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
    // The slider's divisions follow the new duration (the push's refresh found the mirror equal).
    showValues();
}

// An empty id or the current effect adds no step. Unlike the duration, the shader is not written
// to the transition here; the change carries both ids to the stack. The mirror takes the new id
// first, so the refresh does not see the effect as a difference.
void TransitionEditWidget::selectEffect(const QString& id) {
    if (!transition_ || id.isEmpty() || id == transition_->shader()) return;
    const QString before = transition_->shader();
    mirror_.shader = id;
    ChangeStack::instance().add(std::make_unique<TransitionTypeChange>(transition_, before, id));
    showValues();
}

// Custom only changes what the menu shows: it neither moves the transition nor records anything.
// The other alignments need both slices, so a one-sided transition is joined first; if that fails,
// nothing is placed or recorded.
void TransitionEditWidget::selectAlignment(TransitionAlignment alignment) {
    if (!transition_) return;
    // Set before placeFor, which reads it.
    alignment_ = alignment;
    if (alignment != TransitionAlignment::Custom) {
        ChangeStack::Changes changes;
        const bool twoSided = !mirror_.oneSided || join(changes);
        if (twoSided) {
            placeFor(transition_->duration());
            recordStartAndDuration(changes);
            if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
        }
    }
    // The push may have refreshed the panel and worked out another alignment from the position, so
    // the user's choice is put back before it is shown.
    alignment_ = alignment;
    showValues();
}

void TransitionEditWidget::moveSlider(double percent) {
    if (!transition_) return;
    ChangeStack::Changes changes;
    // Joining is tried only when the slider really left the mirrored position. If it fails,
    // showValues puts the slider back where it was.
    if (mirror_.oneSided && mirror_.position != percent && !join(changes)) {
        showValues();
        return;
    }
    const std::shared_ptr<EditSlice> left = transition_->leftSlice();
    const std::shared_ptr<EditSlice> right = transition_->rightSlice();
    // Also reached by a one-sided transition whose slider reports the mirrored position, since the
    // join above is skipped then.
    if (!left || !right) {
        showValues();
        return;
    }
    const std::int64_t duration = transition_->duration();
    const double share = transition_rules::sliderShare(percent, duration);
    transition_->setStart(transition_rules::sliderStart(share, left->end(), right->start()));
    const std::int64_t start = transition_->start();  // on the grid, as a project file keeps it
    if (start != mirror_.start) {
        changes.push_back(
            std::make_unique<SlicePtsChange>(editor_.project(), transition_, mirror_.start, start));
        mirror_.start = start;
    }
    const double position = transition_rules::sharePosition(share, duration);
    // Written before the push as well, because its refresh compares with the mirror and may
    // replace these values with ones worked out from the rounded start.
    mirror_.position = position;
    alignment_ = transition_rules::alignmentFor(position, Sides::Two, alignment_);
    if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
    // The share the slider chose, also where whole milliseconds of start put T a fraction away from it.
    mirror_.position = position;
    alignment_ = transition_rules::alignmentFor(position, Sides::Two, alignment_);
    showValues();
}

// When the edited slice is no transition, the panel keeps the last one instead of going blank. The
// same transition is skipped too, as the viewport's signal does not by itself mean another slice.
void TransitionEditWidget::onEditingSliceChanged() {
    std::shared_ptr<EditTransitionSlice> next = transitionOf(editor_.viewport().editingSlice());
    if (!next || next == transition_) return;
    commitPending();  // an edit in progress belongs to the transition it began on
    transition_ = std::move(next);
    // The mirror still describes the previous transition. This call takes over the new start even
    // when all the visible values happen to match.
    updateSliceInfo();
}

}  // namespace cutloom
