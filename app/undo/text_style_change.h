#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "undo/change.h"

namespace cutloom {

class EditTextSlice;

// Some style parts of a subtitle, as the subtitle panel's controls set them; a part left unset is not
// touched.
struct TextStyle {
    enum class Decoration { none, underline, lineThrough, underlineLineThrough, overline };
    enum class FontStyle { normal, italic };

    std::optional<Decoration> decoration = std::nullopt;
    std::optional<FontStyle> fontStyle = std::nullopt;
    std::optional<int> fontWeight = std::nullopt;  // 700 is bold, any other weight is not
    std::optional<std::uint32_t> backgroundColor = std::nullopt;
    std::optional<std::uint32_t> color = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    std::optional<QString> fontFamily = std::nullopt;
};

// Applies the set parts of a style to a subtitle (execute the style after, undo the style before), then draws
// its picture once. Decoration sets underline and strike-out together (overline and none clear both).
class TextStyleChange : public Change {
  public:
    TextStyleChange(std::shared_ptr<EditTextSlice> slice, TextStyle before, TextStyle after);

    void execute() override;
    void undo() override;

    static void applyStyle(EditTextSlice& slice, const TextStyle& style);

  private:
    std::shared_ptr<EditTextSlice> slice_;
    TextStyle before_;
    TextStyle after_;
};

}  // namespace cutloom
