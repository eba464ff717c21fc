#pragma once

#include <cstdint>

#include <QString>

namespace cutloom {

// Project time: signed 64-bit whole milliseconds on a grid of 30 frames per second. Frame n starts at
// (n div 3) x 100 + (n mod 3) x 33 ms, so the frames of each 100 ms block start at 0, 33 and 66 ms. Times in
// the model are never negative; these functions treat a negative argument as 0.
//
// Every edge the editor makes lies on the grid (slice starts and ends, media offsets, the cursor), and
// frameIndexOf / timeOfFrame is the one mapping between such a time and its frame: project files store frame
// numbers, so an edge off the grid would move when the project is saved and opened again.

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
// The largest grid time at or before ms (99 within a block stays in that block's last frame).
std::int64_t gridFloor(std::int64_t ms);
// The frame whose start lies nearest to ms. On a grid time it is frameIndexOf; it also gives the right frame
// for a time one millisecond off the grid, which is where a span of whole frames may end (frames last 33 or
// 34 ms, so 66 + 66 ends at 132 while frame 4 starts at 133).
std::int64_t nearestFrame(std::int64_t ms);
// The length in ms of `frames` whole frames that start at the grid time `start`:
// timeOfFrame(frameIndexOf(start) + frames) - start. A span of frames keeps its frames wherever it is put;
// its length in ms may change by one.
std::int64_t lengthOfFrames(std::int64_t start, std::int64_t frames);

// Where the cursor goes when it lies beyond a new project duration d: the grid time at or before d.
std::int64_t cursorForDuration(std::int64_t duration);
// The player's one-frame steps of the cursor, from frame to frame of the grid. Next never passes the grid
// time of the duration's own frame; previous never goes below 0.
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
