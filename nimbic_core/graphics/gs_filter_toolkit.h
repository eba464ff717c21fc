#pragma once

#include <cstdint>

#include "graphics/gs_filter.h"
#include "graphics/gs_item_toolkit.h"
#include "graphics/gs_texture_wrapper.h"
#include "graphics/mutex.h"
#include "graphics/scoped_refptr.h"

// The filter handed out by the C interface: renders one item into its texture, whatever the item's
// visible and draw-enabled flags say. Its output texture handle borrows the filter's render texture; when
// the filter goes, the handle is emptied under the engine lock, so an item still holding it draws nothing
// from that slot instead of a deleted texture.
//
// Lock order: the filter lock is a leaf under the engine lock; it guards only the item reference.
class GsFilterToolkit : public GsFilter {
  public:
    GsFilterToolkit(uint32_t width, uint32_t height);
    ~GsFilterToolkit() override;

    void SetItem(GsItemToolkit* item);
    // Without a new reference.
    GsTextureWrapper* texture_wrapper() const { return output_.get(); }
    void Draw() override;

  private:
    scoped_refptr<GsTextureWrapper> output_;
    scoped_refptr<GsItemToolkit> item_;  // guarded by mutex_
    Mutex mutex_;
};
