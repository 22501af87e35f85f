#include "core/net/curl_session.h"

#include <curl/curl.h>

#include <mutex>

#include "core/net/curl_handle_state.h"

namespace quillet {

CurlSession::CurlSession() = default;

CurlSession::~CurlSession() {
  // The handle goes first: it may still point at the lists of the state.
  if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

void* CurlSession::Handle() {
  if (handle_ == nullptr) {
    // curl_global_init is not thread-safe; the first handle of the process
    // runs it once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_ = curl_easy_init();
    if (handle_ != nullptr) state_ = std::make_unique<CurlHandleState>();
  }
  return handle_;
}

}  // namespace quillet
