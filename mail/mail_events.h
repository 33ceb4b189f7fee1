// What the mail sender reports: progress notifications and errors, with the texts it
// passes along. The numbers are part of the component's interface.
#pragma once

#include <QString>

// Scoped, as "None" is a common macro name (X11).
enum class TMailAction { None, Send_Mail, Cancel_SendMail };

enum SendMailInfo {
  smServerConnected = 0,
  smTraceIn = 1,
  smTraceOut = 2,
  smServerDisconnected = 3,
  smMessageAccepted = 4,
  smAttachmentName = 5,
  smAttachmentSize = 6,
  smAttachmentBytes = 7,
  smBadAddress = 8,
  smRecipient = 9,
  smMessageSize = 10,
  smSendingMessage = 11,
  smBadAttachment = 12,
  smAlreadyBusy = 13,
  smAddressResolved = 14,
  smResolvingAddress = 15,
};

enum SendMailError {
  smNone = 0,
  smWInsockNotInitialized = 1,
  smNetworkDown = 2,
  smInvalidAddress = 3,
  smInternalError = 4,
  smGeneralWinsockError = 5,
  smConnAborted = 6,
  smConnReset = 7,
  smConnectTimeOut = 8,
  smOutofSockets = 9,
  smNetworkUnreachable = 10,
  smAddressNotAvailable = 11,
  smConnectionRefused = 12,
  smProtocolError = 13,
  smCanceled = 14,
  smUnknown = 15,
  smAddressResolutionError = 16,
  smPrematureDisconnect = 17,
  smMailDestinationError = 18,
  smHostUnreachable = 19,
  // A value that would change the message's structure (a line break in a header
  // value, an address that is no address), or an attachment that failed halfway;
  // addinfo names it.
  smInvalidMessage = 20,
  // The server's certificate did not pass the check; addinfo tells why.
  smCertificateError = 21,
  // The server refused the user name and password; addinfo is its reply.
  smAuthenticationError = 22,
  // No secure connection could be made, or none was offered when a password is to
  // be sent; addinfo tells which.
  smSecureConnectionError = 23,
  // The server offers no encryption and AllowUnencrypted is not set: nothing of the
  // message was sent. addinfo says so.
  smNoEncryption = 24,
};

namespace MailText {
inline constexpr const char* WinsockNotStarted = "Winsock not initiliazed";
inline constexpr const char* WinsockNotInitialized = "Winsock not initialized";
inline constexpr const char* NetworkDown = "Network down";
inline constexpr const char* InvalidAddress = "Invalid address specified";
inline constexpr const char* InternalError = "Unexpected internal error in component";
inline constexpr const char* GeneralWinsockError = "General Winsock Error";
inline constexpr const char* ConnAborted = "Connection aborted due to timeout or other failure";
inline constexpr const char* ConnReset = "Connection reset by remote side";
inline constexpr const char* WinsockTimeout = "timeout";
inline constexpr const char* ConnectionTimedOut = "Connection timed out";
inline constexpr const char* OutOfSockets = "Out of sockets";
inline constexpr const char* NetworkUnreachable = "Network unreachable";
inline constexpr const char* AddressNotAvailable = "Address not available";
inline constexpr const char* ConnectionRefused = "Connection Refused";
inline constexpr const char* UnexpectedResponse = "Unexpected response: ";
inline constexpr const char* UnknownError = "Unknown Error";
inline constexpr const char* AddressResolution = "Address resolution error";
inline constexpr const char* PrematurelyDisconnected = "Prematurely Disconnected";
inline constexpr const char* MailDestination = "Mail Destination Error";
inline constexpr const char* HostUnreachable = "Host Unreachable";
inline constexpr const char* LineBreakIn = "Line break in ";
inline constexpr const char* NotAnAddress = "Not a mail address: ";
inline constexpr const char* BadHeaderLine = "Not a header line: ";
inline constexpr const char* UnreadableAttachment = "Could not read the attachment ";
inline constexpr const char* TlsFailed = "The secure connection could not be made";
inline constexpr const char* StartTlsRefused = "The server refused a secure connection: ";
inline constexpr const char* NoEncryption = "The server offers no encrypted connection";
}  // namespace MailText
