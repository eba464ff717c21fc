#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/temp_select_model.h"

namespace cutloom {

class EditSlice;

// The provisional state of the canvas's current gesture, which painting reads and the release commits. One
// per canvas; reset at every press and every release. Nothing here is part of the project.
struct TempEditModel {
    bool isEditing = false;            // one slice is being trimmed or moved
    bool isAligned = false;            // the moved slice snapped to another slice's edge: the guide shows
    std::int64_t alignPts = 0;         // time of the snap guide
    std::shared_ptr<EditSlice> slice;  // the slice being trimmed or moved
    std::int64_t startPts = 0;         // its provisional start
    std::int64_t duration = 0;         // its provisional duration
    double offsetY = 0;                // vertical drag offset of the moved slice, px
    double offsetX = 0;                // horizontal drag offset of a group move, px
    bool isSelecting = false;          // rubber band in progress
    CanvasPoint selectStart;           // anchor of the rubber band
    CanvasPoint selectEnd;             // its moving corner
    bool isMoving = false;             // group move of the selected slices in progress
    bool isDragOver = false;           // a transition is dragged over the canvas
    CanvasPoint dragPosition;          // top-left corner of the transition drop box
    std::vector<TempSelectModel> selectList;  // slices under the drop box

    void reset() { *this = TempEditModel{}; }
    // The entry of the slice in selectList, or null.
    const TempSelectModel* selectEntryOf(const EditSlice& slice) const;
};

}  // namespace cutloom
