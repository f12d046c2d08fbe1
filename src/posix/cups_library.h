#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>
#include <utility>

namespace quorvadel::posix {

// The part of libcups the program uses, loaded only when a CUPS or IPP target or the printer
// list needs it: libcups brings some thirty libraries along, which every other run would
// have to load at start. Each member is typed from libcups's own declaration.
class CupsLibrary {
 public:
  static constexpr const char* kName = "libcups.so.2";

  // The library `name` with every function below; nullptr when it cannot be loaded, with
  // the loader's reason in `why`.
  // The library stays loaded until the process ends: unloading it would pull its code from
  // under what it left behind (thread-specific data, TLS state).
  static std::unique_ptr<CupsLibrary> load(std::string& why, const char* name = kName);
  CupsLibrary(const CupsLibrary&) = delete;
  CupsLibrary& operator=(const CupsLibrary&) = delete;

  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::httpReconnect2) httpReconnect2 = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
  decltype(&::httpGetFd) httpGetFd = nullptr;
  decltype(&::httpFlushWrite) httpFlushWrite = nullptr;
  decltype(&::httpError) httpError = nullptr;
  decltype(&::httpSeparateURI) httpSeparateURI = nullptr;
  decltype(&::httpAssembleURI) httpAssembleURI = nullptr;
  decltype(&::cupsServer) cupsServer = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
  decltype(&::cupsEncryption) cupsEncryption = nullptr;
  decltype(&::cupsUser) cupsUser = nullptr;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::ippNewRequest) ippNewRequest = nullptr;
  decltype(&::ippDelete) ippDelete = nullptr;
  decltype(&::ippAddString) ippAddString = nullptr;
  decltype(&::ippAddStrings) ippAddStrings = nullptr;
  decltype(&::ippAddInteger) ippAddInteger = nullptr;
  decltype(&::ippAddBoolean) ippAddBoolean = nullptr;
  decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
  decltype(&::ippGetCount) ippGetCount = nullptr;
  decltype(&::ippGetInteger) ippGetInteger = nullptr;
  decltype(&::ippGetBoolean) ippGetBoolean = nullptr;
  decltype(&::ippGetString) ippGetString = nullptr;
  decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
  decltype(&::cupsSendRequest) cupsSendRequest = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsGetResponse) cupsGetResponse = nullptr;
  decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsGetOption) cupsGetOption = nullptr;

 private:
  explicit CupsLibrary(void* handle) : handle_(handle) {}
  // Looks up every function; the name of the first one missing, or empty.
  std::string bind_all();

  void* handle_;
};

// An IPP message owned here and deleted through the library that made it.
class IppMessage {
 public:
  IppMessage(const CupsLibrary& cups, ipp_t* message) : cups_(cups), message_(message) {}
  ~IppMessage() { cups_.ippDelete(message_); }
  IppMessage(IppMessage&& other) noexcept
      : cups_(other.cups_), message_(std::exchange(other.message_, nullptr)) {}
  IppMessage(const IppMessage&) = delete;
  IppMessage& operator=(IppMessage&&) = delete;
  IppMessage& operator=(const IppMessage&) = delete;

  ipp_t* get() const { return message_; }
  // Hands the message over to a call that deletes it itself (cupsDoRequest).
  ipp_t* release() { return std::exchange(message_, nullptr); }

 private:
  const CupsLibrary& cups_;
  ipp_t* message_;
};

}  // namespace quorvadel::posix
