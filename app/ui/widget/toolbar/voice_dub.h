#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "embedder/task.h"

namespace cutloom {

class AudioDeviceEnumerator;
class EditProject;
class EditTrack;
class EditorContext;

// The edit toolbar's voice recording (Dub): where it records to, onto which track, from which device, and
// the start itself.
namespace voice_dub {

// "Cutloom" in the parent of the user's documents folder, which is the home folder here.
QString recordingFolder();
// A new recording file in the folder: a random version-4 UUID in its 36-character form, then ".wav".
QString newRecordingPath(const QString& folder);
// The first audio track, in the project's track order, on which every slice ends at or before the cursor;
// null when there is none (the recording then gets a new track).
std::shared_ptr<EditTrack> targetTrack(const EditProject& project, std::int64_t cursor);
// The saved input device when the enumerator lists it, else the enumerator's default input, else "default".
std::string chooseDevice(const QString& saved, const AudioDeviceEnumerator& devices);

// Starts a recording at the play cursor, the press of Dub while nothing plays or records and an input device
// is listed: the record-start flag goes up, the folder is made, and the project's preview controller starts
// recording into a new 1 ms slice. Once it runs, the slice (with a new audio track when no track is free)
// goes onto the timeline as one undo step and is marked as recording. A start refused because another start
// is in progress does nothing more; any other refusal clears the flag and shows "Cannot open audio device".
// Nothing of a refused start stays: no slice, no track, no undo step.
//
// The editor outlives the recording; the project may go while the start is awaited (then nothing happens).
// GUI thread only.
embedder::Task<void> start(EditorContext& editor, const AudioDeviceEnumerator& devices);

}  // namespace voice_dub
}  // namespace cutloom
