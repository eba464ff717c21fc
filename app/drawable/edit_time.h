#pragma once

#include <cstdint>

#include <QString>

namespace cutloom {

// Project time: signed 64-bit whole milliseconds on a grid of 30 frames per second. Frame n starts at
// (n div 3) x 100 + (n mod 3) x 33 ms, so the frames of each 100 ms block start at 0, 33 and 66 ms. Times in
// the model are never negative; these functions treat a negative argument as 0.

// The frame that contains the time: (ms div 100) x 3 + (ms mod 100) div 33; 99 ms already counts as frame 3.
std::int64_t frameIndexOf(std::int64_t ms);
// The grid time at which the frame starts.
std::int64_t timeOfFrame(std::int64_t frame);
// The grid time of the frame that contains ms (rounds down, except that 99 within a block goes up to the next
// hundred); equal to timeOfFrame(frameIndexOf(ms)). Used by playback and the voice recorder.
std::int64_t snapToFrame(std::int64_t ms);
// A media length in microseconds as whole grid frames in ms: two truncations in floating point
// (10,010,000 us -> 10,000 ms; anything under 34,000 us -> 0).
std::int64_t mediaDurationToGrid(std::int64_t us);
// trunc(trunc(ms x 30 / 1000) x 1000 / 30): the snap of sticker lengths and drop positions. It moves the grid
// times 33 and 66 to the previous frame (33 -> 0, 66 -> 33); whole hundreds stay.
std::int64_t truncatingSnap(std::int64_t ms);
// Where the cursor goes when it lies beyond a new project duration d: floor(d x 30 / 1000) x 1000 / 30
// rounded half away from zero (frames 0 to 5 land on 0, 33, 67, 100, 133, 167).
std::int64_t cursorForDuration(std::int64_t duration);
// The player's one-frame steps of the cursor; next never passes the duration (plus one on a ...99 end).
std::int64_t nextFrameTime(std::int64_t cursor, std::int64_t duration);
std::int64_t previousFrameTime(std::int64_t cursor);
// "hh:mm:ss,ff" of a frame count (hours take more digits past 99).
QString formatFrames(std::int64_t frames);

// Timeline gestures count in frames so that grid times stay on their own frame: a move or trim by k frames
// moves an edge by exactly k frames, a move by 0 changes nothing, and nothing goes below 0.
std::int64_t shiftByFrames(std::int64_t ms, std::int64_t frames);
// Whole frames from a to b (negative when b lies before a).
std::int64_t framesBetween(std::int64_t a, std::int64_t b);

}  // namespace cutloom
