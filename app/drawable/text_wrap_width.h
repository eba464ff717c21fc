#pragma once

namespace cutloom {

// The wrap width of subtitle text layout on the calling thread, in scene pixels: unbounded (infinity) until
// a project's scene is reset to a width above 80, which then becomes the width. Per thread, like the
// projects that set it.
double& textWrapWidth();

}  // namespace cutloom
