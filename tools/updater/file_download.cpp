/*
 * Downloads one URL with libcurl into an existing file. Each body chunk goes through OnBody, which
 * writes it, feeds it to a SHA-256 digest and reports progress. OnProgress lets a cancel flag
 * abort the transfer. A Sink shared by both callbacks carries the request, the descriptor, the
 * digest and the counters. After curl_easy_perform returns, DownloadFile reads the Sink's flags
 * and picks one error message in a fixed order of precedence.
 */
#include "file_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

namespace quillet::updater {

namespace {

// The state shared by DownloadFile and the curl callbacks, passed through CURLOPT_WRITEDATA and
// CURLOPT_XFERINFODATA. tooLong and writeFailed record why OnBody returned 0.
struct Sink {
  const DownloadRequest* request = nullptr;
  int fd = -1;
  EVP_MD_CTX* digest = nullptr;
  std::uint64_t bytes = 0;
  bool tooLong = false;
  bool writeFailed = false;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  Sink& sink = *static_cast<Sink*>(user);
  const std::size_t length = size * count;
  // Written as a subtraction so that bytes + length cannot overflow. sink.bytes never exceeds
  // maxBytes, so the subtraction cannot wrap. For example, with maxBytes 100 and 90 bytes
  // received, a 20-byte chunk is refused.
  if (length > sink.request->maxBytes - sink.bytes) {
    sink.tooLong = true;
    // Returning fewer bytes than were given makes libcurl stop the transfer with a write error.
    return 0;
  }
  // A chunk is hashed only after it was written, so the digest covers exactly the bytes in the
  // file, in order.
  if (!WriteAll(sink.fd, std::string_view(data, length)) ||
      EVP_DigestUpdate(sink.digest, data, length) != 1) {
    sink.writeFailed = true;
    return 0;
  }
  sink.bytes += length;
  if (sink.request->progress) sink.request->progress(sink.bytes);
  return length;
}

// Returning nonzero aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which DownloadFile reports
// as cancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Sink& sink = *static_cast<Sink*>(user);
  return sink.request->cancel != nullptr && sink.request->cancel->load() ? 1 : 0;
}

// Writes two lower-case digits per byte, so a 32-byte SHA-256 gives 64 characters.
std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

DownloadResult DownloadFile(const DownloadRequest& request) {
  DownloadResult result;
  // There is no O_CREAT, so the destination must already exist; O_TRUNC drops anything left from
  // an earlier attempt.
  const int fd = ::open(request.destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    result.error = "无法写入临时文件";
    return result;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                 &EVP_MD_CTX_free);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1 || !curl) {
    ::close(fd);
    result.error = "无法开始下载";
    return result;
  }

  Sink sink;
  sink.request = &request;
  sink.fd = fd;
  sink.digest = digest.get();
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Only HTTP and HTTPS are allowed, for the first request and for redirects alike, and at most
  // five redirects are followed.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // An HTTP status of 400 or above ends the transfer as CURLE_HTTP_RETURNED_ERROR, reported with
  // its status below.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
  // Keeps libcurl from using signals, so its timeouts work off the main thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  // A transfer stalls when it runs below 1 byte per second for stallTimeoutMs rounded down to
  // whole seconds, at least 1. For example, 30000 gives 30 and 500 gives 1.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.stallTimeoutMs / 1000));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // The progress callback only runs with NOPROGRESS off, and it is the only place the cancel flag
  // is read.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
  const CURLcode code = curl_easy_perform(h);

  // The file is synced and closed whatever the outcome. The byte count and the hash are filled in
  // even for a failed transfer.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  result.bytes = sink.bytes;
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned hashLength = 0;
  if (EVP_DigestFinal_ex(digest.get(), hash, &hashLength) == 1) {
    result.sha256 = Hex(hash, hashLength);
  }

  // The first matching case wins. tooLong and writeFailed are checked before the curl code because
  // libcurl reports both only as a write error.
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    result.cancelled = true;
    result.error = "下载已取消";
  } else if (sink.tooLong) {
    result.error = "文件大小与列表不符";
  } else if (sink.writeFailed || !synced || !closed) {
    result.error = "写入文件失败";
  } else if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.error = "服务器返回错误 " + std::to_string(status);
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
             code == CURLE_OPERATION_TIMEDOUT) {
    result.error = code == CURLE_OPERATION_TIMEDOUT ? "连接超时" : "无法连接更新服务器";
  } else if (code != CURLE_OK) {
    result.error = std::string("下载中断（") + curl_easy_strerror(code) + "）";
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace quillet::updater
