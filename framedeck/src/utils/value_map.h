#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "utils/multi_values.h"
#include "utils/value.h"

namespace tolk {

// Values by byte-string key, in ascending unsigned byte order; keys are unique.
class FRAMEDECK_API ValueMap : public MultiValues {
  public:
    ValueMap();
    ValueMap(const ValueMap& other);
    ValueMap& operator=(const ValueMap& other);
    ~ValueMap() override;

    std::string write() const override;
    bool read(const char* text, int* used) override;
    MultiValues* clone() const override;
    bool readJson(const char* text, int* used) override;
    std::string writeJson(bool pretty, int indent) const override;

    // Inserts a deep copy when `key` is absent (true); when present, overwrites it only with `replace`.
    bool insert_data(const std::string& key, const Value& value, bool replace);
    // The value under `key`, or null.
    const Value* find(const std::string& key) const;
    size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }
    void clear() { entries_->clear(); }
    const std::map<std::string, Value>& entries() const { return *entries_; }

  private:
    std::map<std::string, Value>* entries_;
};

}  // namespace tolk
