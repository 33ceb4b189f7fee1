// Fuzz target for the SMTP reply reader: the input is what a server sends. Read
// whole and read one byte at a time, it must give the same replies; every reply
// keeps within the limits, and a malformed stream says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "smtp_reply.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "smtp_reply_fuzzer: %s\n", what);
  std::abort();
}

// Each reply as its lines joined by new lines, then "!" and the problem when the
// stream went bad.
std::vector<std::string> ReadAll(std::string_view bytes, size_t piece) {
  std::vector<std::string> replies;
  TSmtpReplyReader reader;
  while (!bytes.empty()) {
    const std::string_view offered = bytes.substr(0, piece);
    const size_t used = reader.Read(offered);
    if (used > offered.size()) Fail("took more than it was given");
    bytes.remove_prefix(used);
    switch (reader.Status()) {
      case TSmtpReplyReader::TStatus::Partial:
        if (used != offered.size()) Fail("stopped inside a reply");
        break;
      case TSmtpReplyReader::TStatus::Malformed:
        if (reader.Problem().empty()) Fail("malformed without a reason");
        replies.push_back("!" + reader.Problem());
        return replies;
      case TSmtpReplyReader::TStatus::Complete: {
        const TSmtpReply& reply = reader.Reply();
        if (reply.Code < 200 || reply.Code > 559) Fail("code out of range");
        if (reply.Lines.empty() || reply.Lines.size() > TSmtpReplyReader::MaxLines) Fail("line count");
        std::string joined;
        for (const std::string& line : reply.Lines) {
          if (line.size() + 2 > TSmtpReplyReader::MaxLineOctets) Fail("line too long");
          if (line.find_first_of("\r\n") != std::string::npos) Fail("line break inside a line");
          if (line.compare(0, 3, std::to_string(reply.Code)) != 0) Fail("line without the reply's code");
          joined += line + "\n";
        }
        replies.push_back(joined);
        reader.Next();
        break;
      }
    }
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (ReadAll(bytes, bytes.size() + 1) != ReadAll(bytes, 1)) Fail("the result depends on how the bytes arrive");
  return 0;
}
