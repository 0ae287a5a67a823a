// Parsed JSON answers of the cloud service, and the few reading and writing
// helpers the client needs. Answers are outside input: every accessor
// tolerates missing members and wrong types, and parsing is bounded in memory.
#pragma once

#include <json-parser/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace stowline {

class JsonDocument {
 public:
  // Parsing stops with failure beyond this much memory, whatever the text.
  static constexpr unsigned long kMaxMemory = 1ul << 30;

  // False when `text` is not a complete JSON value.
  bool Parse(std::string_view text);
  const json_value* root() const { return root_.get(); }

 private:
  struct Free {
    void operator()(json_value* v) const { json_value_free(v); }
  };
  std::unique_ptr<json_value, Free> root_;
};

// Member `name` of an object, or null (missing, or `object` is no object).
const json_value* JsonMember(const json_value* object, const char* name);
// Element `index` of an array, or null.
const json_value* JsonElement(const json_value* array, size_t index);
// Number of elements, 0 for anything but an array.
size_t JsonLength(const json_value* array);
// The string value (bytes as sent, NULs included), or "" for other types.
std::string JsonText(const json_value* value);
// Integers as they are; floating-point values truncated and clamped to the
// 64-bit range (NaN gives 0); anything else 0.
int64_t JsonInteger(const json_value* value);
// As JsonInteger, negative values giving 0.
uint64_t JsonUnsigned(const json_value* value);

// The text of a JSON string literal without the quotes: '"' and '\' are
// escaped, control characters become \u00XX, everything else (UTF-8
// included) is copied.
std::string JsonEscape(std::string_view text);

}  // namespace stowline
