/*
 * Wraps the json-parser library: a JsonDocument owns the tree that Parse builds, and the free
 * helpers walk it from root() with a null and type check at every step. A chain such as
 * JsonText(JsonMember(JsonElement(root, 0), "u")) therefore yields "" instead of failing when any
 * level is missing or of the wrong type.
 */
#include "cloud/JsonDocument.h"

#include <cmath>

namespace stowline {

// The old tree is freed first, so after a failed parse root() is null rather than stale; the
// library's error text is discarded.
bool JsonDocument::Parse(std::string_view text) {
  root_.reset();
  json_settings settings{};
  settings.max_memory = kMaxMemory;
  char error[json_error_max];
  root_.reset(json_parse_ex(&settings, text.data(), text.size(), error));
  return root_ != nullptr;
}

const json_value* JsonMember(const json_value* object, const char* name) {
  if (object == nullptr || object->type != json_object) return nullptr;
  // A linear scan comparing with the stored name length; with duplicate names the first one wins.
  for (const json_object_entry& entry : object->u.object) {
    if (std::string_view(entry.name, entry.name_length) == name) return entry.value;
  }
  return nullptr;
}

const json_value* JsonElement(const json_value* array, size_t index) {
  if (array == nullptr || array->type != json_array || index >= array->u.array.length)
    return nullptr;
  return array->u.array.values[index];
}

size_t JsonLength(const json_value* array) {
  return array != nullptr && array->type == json_array ? array->u.array.length : 0;
}

std::string JsonText(const json_value* value) {
  if (value == nullptr || value->type != json_string) return {};
  return std::string(value->u.string.ptr, value->u.string.length);
}

int64_t JsonInteger(const json_value* value) {
  if (value == nullptr) return 0;
  if (value->type == json_integer) return value->u.integer;
  if (value->type != json_double || std::isnan(value->u.dbl)) return 0;
  // Truncation goes toward zero: 3.9 gives 3 and -2.5 gives -2, while 1e19 clamps to INT64_MAX.
  // -2^63 itself passes the checks and converts exactly.
  double d = std::trunc(value->u.dbl);
  // 2^63 is exactly representable; anything at or beyond it is clamped.
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d < -9223372036854775808.0) return INT64_MIN;
  return int64_t(d);
}

uint64_t JsonUnsigned(const json_value* value) {
  // The value is bounded by JsonInteger, so a number above INT64_MAX gives INT64_MAX, not the full
  // unsigned range.
  int64_t v = JsonInteger(value);
  return v < 0 ? 0 : uint64_t(v);
}

std::string JsonEscape(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace stowline
