#include "posix/cups_library.h"

#include <dlfcn.h>

namespace quorvadel::posix {

namespace {

// dlsym gives an object pointer; POSIX guarantees it converts to the function's type.
template <typename Function>
void bind(void* handle, const char* name, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (function == nullptr && missing.empty()) missing = name;
}

}  // namespace

std::unique_ptr<CupsLibrary> CupsLibrary::load(std::string& why, const char* name) {
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    why = ::dlerror();
    return nullptr;
  }
  std::unique_ptr<CupsLibrary> library(new CupsLibrary(handle));
  if (const std::string missing = library->bind_all(); !missing.empty()) {
    why = std::string(name) + " has no " + missing;
    ::dlclose(handle);
    return nullptr;
  }
  return library;
}

std::string CupsLibrary::bind_all() {
  std::string missing;
  bind(handle_, "httpConnect2", httpConnect2, missing);
  bind(handle_, "httpReconnect2", httpReconnect2, missing);
  bind(handle_, "httpClose", httpClose, missing);
  bind(handle_, "httpSetTimeout", httpSetTimeout, missing);
  bind(handle_, "httpGetFd", httpGetFd, missing);
  bind(handle_, "httpFlushWrite", httpFlushWrite, missing);
  bind(handle_, "httpError", httpError, missing);
  bind(handle_, "httpSeparateURI", httpSeparateURI, missing);
  bind(handle_, "httpAssembleURI", httpAssembleURI, missing);
  bind(handle_, "cupsServer", cupsServer, missing);
  bind(handle_, "ippPort", ippPort, missing);
  bind(handle_, "cupsEncryption", cupsEncryption, missing);
  bind(handle_, "cupsUser", cupsUser, missing);
  bind(handle_, "cupsSetPasswordCB2", cupsSetPasswordCB2, missing);
  bind(handle_, "cupsLastError", cupsLastError, missing);
  bind(handle_, "cupsLastErrorString", cupsLastErrorString, missing);
  bind(handle_, "ippNewRequest", ippNewRequest, missing);
  bind(handle_, "ippDelete", ippDelete, missing);
  bind(handle_, "ippAddString", ippAddString, missing);
  bind(handle_, "ippAddStrings", ippAddStrings, missing);
  bind(handle_, "ippAddInteger", ippAddInteger, missing);
  bind(handle_, "ippAddBoolean", ippAddBoolean, missing);
  bind(handle_, "ippFindAttribute", ippFindAttribute, missing);
  bind(handle_, "ippGetCount", ippGetCount, missing);
  bind(handle_, "ippGetInteger", ippGetInteger, missing);
  bind(handle_, "ippGetBoolean", ippGetBoolean, missing);
  bind(handle_, "ippGetString", ippGetString, missing);
  bind(handle_, "cupsDoRequest", cupsDoRequest, missing);
  bind(handle_, "cupsSendRequest", cupsSendRequest, missing);
  bind(handle_, "cupsWriteRequestData", cupsWriteRequestData, missing);
  bind(handle_, "cupsGetResponse", cupsGetResponse, missing);
  bind(handle_, "cupsGetDests2", cupsGetDests2, missing);
  bind(handle_, "cupsFreeDests", cupsFreeDests, missing);
  bind(handle_, "cupsGetOption", cupsGetOption, missing);
  return missing;
}

}  // namespace quorvadel::posix
