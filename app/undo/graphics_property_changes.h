#pragma once

#include <QRectF>

#include "drawable/edit_graphics_slice.h"
#include "drawable/edit_transition_slice.h"
#include "undo/property_change.h"

namespace cutloom {

// The look of a visual slice (media panel, crop editor): each setter rewrites the slice's constant buffers.
using TranslucentChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setTranslucent>;
using ContrastChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setContrast>;
using BrightnessChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setBrightness>;
using HighlightChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setHighlight>;
using HueChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setHue>;
using TemperatureChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setTemperature>;
using SaturationChange = PropertyChange<EditGraphicsSlice, int, &EditGraphicsSlice::setSaturation>;
// Source pixels (left, top, right, bottom); the setter also sets the item's crop size.
using CropChange = PropertyChange<EditGraphicsSlice, QRectF, &EditGraphicsSlice::setCropRect>;

// The transition's program (transition panel); the setter also sets it on the transition's item.
using TransitionTypeChange = PropertyChange<EditTransitionSlice, QString, &EditTransitionSlice::setShader>;

}  // namespace cutloom
