#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cutloom::transition_rules {

// The timing rules of the transition panel, over plain spans of project time (milliseconds), so that they can
// be checked without a project. A transition T lies at the cut between its left slice L and its right slice
// R: the end of L when there is a left slice, else the start of R.

struct Span {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int64_t end() const { return start + duration; }
    friend bool operator==(const Span&, const Span&) = default;
};

// Where T lies relative to the cut.
enum class TransitionAlignment { Centre = 0, Start = 1, End = 2, Custom = 3 };

// A gap from a one-sided transition's slice to its nearest neighbour below this lets the alignment be chosen.
constexpr std::int64_t kEnableGap = 2000;
// The slider's snapping distance.
constexpr double kSnap = 100;
// The position of a transition that has no length: it has no share before the cut, so it shows centred.
constexpr double kNoLengthPosition = 50;

// The share of T's duration, in percent (0..100), that lies before the cut: with a left slice
// max(0, cut - T start); with only a right slice the part of T that does not lie on R; with no slice, or
// when T has no length, 50.
double position(const std::optional<Span>& left, const std::optional<Span>& right, const Span& transition);

// The alignment a position shows: 0 starts at the cut, 100 ends there, 50 is centred; any other position is
// custom for a two-sided transition and leaves a one-sided one's alignment as it was.
enum class Sides { One, Two };
TransitionAlignment alignmentFor(double position, Sides sides, TransitionAlignment current);

// Among the spans of a track (transitions and the slice itself left out by the caller), the one nearest
// before the slice (the latest end at or before its start) or after it (the earliest start at or after its
// end); the first found wins a tie. The index into `others`, none when there is none.
enum class Direction { Before, After };
std::optional<std::size_t> nearest(const std::vector<Span>& others, const Span& slice, Direction direction);

// A one-sided transition can be aligned when its neighbour lies less than 2,000 ms away: gap is the
// neighbour's start minus the slice's end (after), or the slice's start minus the neighbour's end (before).
bool enabledForGap(std::int64_t gap);

// T placed for a duration d between L and R by an alignment (the slider's position is used by Custom): its
// new start and duration. Centred takes h = d / 2 on each side, shortened to R, then to L (T's duration then
// 2h); Start begins at R's start, shortened to R; End ends at the cut, shortened to L; Custom puts
// position x d / 100 before the cut, at most L's duration, keeping d.
Span place(TransitionAlignment alignment, std::int64_t duration, const Span& left, const Span& right,
           double position);

// The slider moved to p (0..100) on a two-sided T of this duration: the milliseconds of T before the cut,
// snapped in this order: to the whole duration within 100 ms of it, to 0 within 100 ms of it, to the middle
// within 100 ms of it. A duration of 200 ms or less thus always centres.
double sliderShare(double percent, std::int64_t duration);
// T's start for that share: R's start for 0, else the cut minus its integer part.
std::int64_t sliderStart(double share, std::int64_t cut, std::int64_t rightStart);
// The position a share shows (50 for a transition that has no length).
double sharePosition(double share, std::int64_t duration);

// The slider's divisions: one per millisecond of T; none (continuous) for a transition that has no length.
std::optional<int> sliderDivisions(std::int64_t duration);

}  // namespace cutloom::transition_rules
