#include "json_writer.h"

#include <charconv>
#include <cstdio>

namespace {
// Appends s as a JSON string: reports of thousands of frames are mostly keys, so
// nothing here makes a string of its own.
void AppendEscaped(std::string& out, std::string_view s) {
  out += '"';
  size_t plain = 0;  // where the characters not yet appended begin
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // Bytes outside printable ASCII are kept as code points U+0000..U+00FF.
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}
}  // namespace

std::string JsonEscape(const std::string& s) {
  std::string out;
  AppendEscaped(out, s);
  return out;
}

void TJsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ", ";
    first_.back() = false;
  }
}

void TJsonWriter::BeginObject() {
  Separate();
  out_ += "{";
  first_.push_back(true);
}

void TJsonWriter::EndObject() {
  out_ += "}";
  first_.pop_back();
}

void TJsonWriter::BeginArray(const char* key) {
  if (key) Key(key);
  Separate();
  out_ += "[";
  first_.push_back(true);
}

void TJsonWriter::EndArray() {
  out_ += "]";
  first_.pop_back();
}

void TJsonWriter::Key(const char* key) {
  Separate();
  AppendEscaped(out_, key);
  out_ += ": ";
  afterKey_ = true;
}

void TJsonWriter::Value(long long v) {
  Separate();
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

void TJsonWriter::Value(bool v) {
  Separate();
  out_ += v ? "true" : "false";
}

void TJsonWriter::Value(const std::string& v) {
  Separate();
  AppendEscaped(out_, v);
}

void TJsonWriter::Null() {
  Separate();
  out_ += "null";
}
