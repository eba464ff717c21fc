#pragma once

#include <cstdint>

#include <QString>

#include "ui/view_model/edit_material_data.h"

namespace cutloom {

// A subtitle template of the material page: a named text style that new subtitle slices take. Its path is
// the template's name.
class SubtitleData : public EditMaterialData {
  public:
    struct Style {
        QString fontFamily;  // empty when none
        double fontSize = 0;
        std::uint32_t color = 0xFFFFFFFF;  // ARGB
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
    };

    SubtitleData(const QString& name, const Style& style)
        : EditMaterialData(EditMaterialType::subtitle, name), style_(style) {}

    const QString& name() const { return path(); }
    const Style& style() const { return style_; }

  private:
    Style style_;
};

}  // namespace cutloom
