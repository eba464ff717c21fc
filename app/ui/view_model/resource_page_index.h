#pragma once

namespace cutloom {

// The pages of the resource pane, in their order.
enum class ResourcePageIndex { material, transition, gif, works };

}  // namespace cutloom
