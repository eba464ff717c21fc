/*
 * Declares the list container that a Value owns through the MultiValues interface. Copies
 * duplicate every element, while items() exposes the underlying std::list, which lets
 * Value::setArray() take the elements over without copying them.
 */
#pragma once

#include <cstddef>
#include <list>

#include "utils/multi_values.h"
#include "utils/value.h"

namespace tolk {

// An ordered list of values, kept in insertion order.
class FRAMEDECK_API ValueArray : public MultiValues {
  public:
    ValueArray();
    ValueArray(const ValueArray& other);
    ValueArray& operator=(const ValueArray& other);
    ~ValueArray() override;

    std::string write() const override;
    bool read(const char* text, int* used) override;
    MultiValues* clone() const override;
    bool readJson(const char* text, int* used) override;
    std::string writeJson(bool pretty, int indent) const override;

    void append(const Value& value) { items_->push_back(value); }
    void append(Value&& value) { items_->push_back(std::move(value)); }
    size_t size() const { return items_->size(); }
    bool empty() const { return items_->empty(); }
    void clear() { items_->clear(); }
    std::list<Value>& items() { return *items_; }
    const std::list<Value>& items() const { return *items_; }

  private:
    // Owned; allocated by each constructor and not reseated afterwards, so the methods use it
    // without a null check.
    std::list<Value>* items_;
};

}  // namespace tolk
