/*
 * Reads SMTP replies incrementally, one octet at a time. Read collects octets into line_ until CR
 * LF, EndLine checks each finished line and adds it to reply_, and Malformed latches the error.
 * The status goes from Partial to Complete (Next returns it to Partial) or to Malformed, where it
 * stays until Reset.
 */
#include "smtp_reply.h"

namespace {

constexpr size_t ShownOctets = 100;  // of an offending line, in a problem text

bool IsDigit(char c, char highest) { return c >= '0' && c <= highest; }

// A code as RFC 5321 allows it: 2 to 5, then 0 to 5, then 0 to 9.
bool IsReplyCode(std::string_view line) {
  return line.size() >= 3 && line[0] >= '2' && IsDigit(line[0], '5') && IsDigit(line[1], '5') &&
         IsDigit(line[2], '9');
}

// Text octets: tab and everything printable; 8-bit octets too, as servers greet
// in UTF-8. Other control characters have no place in a reply.
bool IsTextOctet(unsigned char c) { return c == '\t' || c >= 32; }

std::string Shown(std::string_view line) {
  std::string shown(line.substr(0, ShownOctets));
  if (line.size() > ShownOctets) shown += "...";
  return shown;
}

}  // namespace

size_t TSmtpReplyReader::Read(std::string_view bytes) {
  size_t used = 0;
  while (used < bytes.size() && status_ == TStatus::Partial) {
    const auto c = static_cast<unsigned char>(bytes[used++]);
    // carriageReturn_ survives between calls, so a CR at the end of one read and an LF at the
    // start of the next still end the line.
    if (carriageReturn_) {
      carriageReturn_ = false;
      if (c == '\n')
        EndLine();
      else
        Malformed(Shown(line_) + " (a line break that is no CR LF)");
      continue;
    }
    if (c == '\r') {
      carriageReturn_ = true;
    } else if (c == '\n' || !IsTextOctet(c)) {
      Malformed(Shown(line_) + (c == '\n' ? " (a line break that is no CR LF)" : " (a control character)"));
    } else if (line_.size() + 2 >= MaxLineOctets) {
      Malformed(Shown(line_) + " (a line longer than 512 octets)");
    } else {
      line_ += static_cast<char>(c);
    }
  }
  return used;
}

void TSmtpReplyReader::EndLine() {
  std::string line;
  line.swap(line_);
  // A bare "250" is accepted; anything longer needs a space or "-" after the code.
  if (!IsReplyCode(line) || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
    Malformed(line.empty() ? "(an empty line)" : Shown(line));
    return;
  }
  const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  if (!reply_.Lines.empty() && code != reply_.Code) {
    Malformed(Shown(line) + " (a reply whose code changes)");
    return;
  }
  const bool more = line.size() > 3 && line[3] == '-';
  // With 99 lines stored, a continuation line is refused, while a final line is accepted as the
  // 100th.
  if (more && reply_.Lines.size() + 1 >= MaxLines) {
    Malformed(Shown(line) + " (a reply of more than 100 lines)");
    return;
  }
  reply_.Code = code;
  reply_.Lines.push_back(std::move(line));
  if (!more) status_ = TStatus::Complete;
}

void TSmtpReplyReader::Malformed(std::string problem) {
  status_ = TStatus::Malformed;
  problem_ = std::move(problem);
  line_.clear();
  // Drops the partial reply. Read only works while Partial and Next only acts on Complete, so the
  // Malformed status stays until Reset.
  reply_ = {};
}

void TSmtpReplyReader::Next() {
  if (status_ != TStatus::Complete) return;
  reply_ = {};
  status_ = TStatus::Partial;
}
