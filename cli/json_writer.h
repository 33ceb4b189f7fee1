// A small streaming JSON writer for the command-line reports.
#pragma once

#include <string>
#include <vector>

class TJsonWriter {
public:
  void BeginObject();
  void EndObject();
  void BeginArray(const char* key = nullptr);
  void EndArray();
  void Key(const char* key);
  void Value(long long v);
  void Value(int v) { Value(static_cast<long long>(v)); }
  void Value(bool v);
  void Value(const std::string& v);
  void Null();
  template <class T>
  void Field(const char* key, T v) {
    Key(key);
    Value(v);
  }
  void Field(const char* key, const char* v) {
    Key(key);
    Value(std::string(v));
  }
  void NullField(const char* key) {
    Key(key);
    Null();
  }
  const std::string& Text() const { return out_; }
  // The text with a line end, taken out of the writer.
  std::string TakeLine() {
    out_ += '\n';
    return std::move(out_);
  }

private:
  void Separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
};

std::string JsonEscape(const std::string& s);
