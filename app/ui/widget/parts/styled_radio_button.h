#pragma once

#include <QString>

#include <functional>
#include <utility>

#include "styled_radio_button_base.h"

namespace cutloom {

// A radio button with a text label, for a value of any type with ==. It shows as chosen when its value
// equals the group value, which the owner keeps and hands over with setGroupValue(). A press of an enabled
// button, anywhere on its picture or label (or Space with the focus), calls onChange with the button's value,
// also when it is already the chosen one. GUI thread only.
//
//   StyledRadioButton<bool>::Options options{s.keepRate(), true, true, keepAspect,
//                                            [this](const bool& keep) { ... }};
//   auto* keep = new StyledRadioButton<bool>(std::move(options), parent);
template <typename T>
class StyledRadioButton : public StyledRadioButtonBase {
  public:
    struct Options {
        QString label;
        bool enabled = true;
        T value;
        T groupValue;
        std::function<void(const T&)> onChange;
    };

    explicit StyledRadioButton(Options options, QWidget* parent = nullptr)
        : StyledRadioButtonBase(options.label, parent), options_(std::move(options)) {
        setEnabled(options_.enabled);
        setChosen(options_.value == options_.groupValue);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (!options_.onChange) return;
            // Copies: the owner's function may delete this button.
            const auto onChange = options_.onChange;
            const T value = options_.value;
            onChange(value);
        });
    }

    const T& value() const { return options_.value; }
    const T& groupValue() const { return options_.groupValue; }
    void setGroupValue(T groupValue) {
        options_.groupValue = std::move(groupValue);
        setChosen(options_.value == options_.groupValue);
    }

  private:
    Options options_;
};

}  // namespace cutloom
