// Reading SMTP replies (RFC 5321, 4.2) from the bytes a server sends, with no socket
// and no Qt: the mail sender feeds what arrives, and the tests and the fuzz target
// feed whatever they like.
//
// A reply is one or more lines of a three-digit code, "-" (more lines follow) or a
// space (or nothing) and a text, each ended by CR LF, all with the same code. The
// server is not trusted: a line may be at most 512 octets with its CR LF, a reply
// at most MaxLines lines, so one reply never holds more than about 50 KB however
// long the server talks. Anything else is malformed, and the reader stays so: a
// client cannot find the next reply in a stream it could not read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TSmtpReply {
  int Code = 0;                    // 200 to 559
  std::vector<std::string> Lines;  // as received, without CR LF

  int Kind() const { return Code / 100; }  // 2 done, 3 go on, 4 and 5 refused
  // The text of line i, after the code and its separator.
  std::string Text(size_t i) const { return Lines.at(i).size() > 4 ? Lines.at(i).substr(4) : std::string(); }
};

class TSmtpReplyReader {
public:
  static constexpr size_t MaxLineOctets = 512;  // CR LF included
  static constexpr size_t MaxLines = 100;       // far beyond any real EHLO answer

  enum class TStatus { Partial, Complete, Malformed };

  // Takes bytes up to the end of one reply (or up to where it is found malformed)
  // and returns how many it took; the rest belongs to the next reply.
  size_t Read(std::string_view bytes);

  TStatus Status() const { return status_; }
  // The reply read, once Complete.
  const TSmtpReply& Reply() const { return reply_; }
  // What was wrong, once Malformed: the offending line (its first 100 octets) or
  // what a limit would have been broken by.
  const std::string& Problem() const { return problem_; }

  // Forgets a complete reply, ready for the next one; a malformed stream stays so.
  void Next();
  // Forgets everything, for a fresh stream (after a switch to TLS).
  void Reset() { *this = TSmtpReplyReader(); }

private:
  void EndLine();
  void Malformed(std::string problem);

  TSmtpReply reply_;
  std::string line_;
  bool carriageReturn_ = false;
  TStatus status_ = TStatus::Partial;
  std::string problem_;
};
