/*
 * Writes the set parts of a style onto a subtitle through its setters, then asks for a new
 * picture. Since unset parts are skipped, the style before must set the same parts as the style
 * after for undo to restore them all.
 */
#include "undo/text_style_change.h"

#include "drawable/edit_text_slice.h"

namespace cutloom {

namespace {

constexpr int kBoldWeight = 700;

}  // namespace

TextStyleChange::TextStyleChange(std::shared_ptr<EditTextSlice> slice, TextStyle before, TextStyle after)
    : slice_(std::move(slice)), before_(std::move(before)), after_(std::move(after)) {}

void TextStyleChange::execute() {
    applyStyle(*slice_, after_);
}

void TextStyleChange::undo() {
    applyStyle(*slice_, before_);
}

void TextStyleChange::applyStyle(EditTextSlice& slice, const TextStyle& style) {
    if (style.decoration) {
        using Decoration = TextStyle::Decoration;
        const Decoration decoration = *style.decoration;
        // Both flags are written whatever they were: lineThrough gives underline false and
        // strike-out true.
        slice.setUnderline(decoration == Decoration::underline ||
                           decoration == Decoration::underlineLineThrough);
        slice.setStrikeOut(decoration == Decoration::lineThrough ||
                           decoration == Decoration::underlineLineThrough);
    }
    if (style.fontStyle) slice.setItalic(*style.fontStyle == TextStyle::FontStyle::italic);
    if (style.fontWeight) slice.setBold(*style.fontWeight == kBoldWeight);
    if (style.backgroundColor) slice.setDefaultBackgroundColor(*style.backgroundColor);
    if (style.color) slice.setColor(*style.color);
    if (style.fontSize) slice.setFontSize(*style.fontSize);
    if (style.fontFamily) slice.setFontFamily(*style.fontFamily);
    // Runs even when no part was set, and the drawing is not awaited here.
    slice.updateImage().detach();
}

}  // namespace cutloom
