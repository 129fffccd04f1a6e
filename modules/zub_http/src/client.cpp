/*
 * Sends HTTP requests through libcurl's multi interface, driven by the calling thread, so that a
 * body is fetched at the reader's pace. send() follows redirects in a loop, and start() makes a
 * fresh Transfer for each hop and pumps it until the final header block is in. The last Transfer
 * moves into a Response, whose read() and stream() empty its buffer and pump again only when it is
 * drained. The callbacks run inside pump() and share the Transfer's state with the readers without
 * a lock. global_init() must succeed before anything calls curl(), and one deadline spans all
 * hops.
 */
#include "zub/http/client.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#if defined(ZUB_HTTP_CURL_FILE)
#include <dlfcn.h>
#endif
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "zub/http/url.hpp"

namespace zub::http {

namespace {

// ASCII only and independent of the locale, so header names compare alike everywhere.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Line ends are cut only at the back, where a header line carries them. A bare "\r\n" becomes
// empty, which is how HeaderLines::take knows the end of a header.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// libcurl's calls. Where the system names it by one file, the library (and the many it
// pulls in) is loaded at the first request rather than at every program's start, which
// most runs of a game never make. One list of them serves the table, its loading and
// its filling.
#define ZUB_HTTP_CURL_CALLS(CALL)                                                                \
  CALL(global_init) CALL(easy_init) CALL(easy_cleanup) CALL(easy_setopt) CALL(easy_getinfo)      \
  CALL(easy_strerror) CALL(multi_init) CALL(multi_cleanup) CALL(multi_add_handle)                \
  CALL(multi_remove_handle) CALL(multi_perform) CALL(multi_info_read) CALL(multi_poll)           \
  CALL(slist_append) CALL(slist_free_all)

// One pointer for each listed call, with the exact type of the libcurl function. A call has to be
// added to the list above before it can be used through curl().
struct Curl {
#define ZUB_HTTP_FIELD(call) decltype(&::curl_##call) call = nullptr;
  ZUB_HTTP_CURL_CALLS(ZUB_HTTP_FIELD)
#undef ZUB_HTTP_FIELD
};

#if defined(ZUB_HTTP_CURL_FILE)
// RTLD_NOW makes unresolved symbols fail here rather than in the middle of a request. The library
// is never closed after a successful load, since the table points into it.
Result<const Curl*> load_curl() {
  void* library = ::dlopen(ZUB_HTTP_CURL_FILE, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    return fail("cannot load the HTTP library {}: {}", ZUB_HTTP_CURL_FILE, why ? why : "not found");
  }
  static Curl api;
  auto take = [library]<class F>(F& to, const char* name) {
    to = reinterpret_cast<F>(::dlsym(library, name));
    return to != nullptr;
  };
// Expands to "true && take(api.global_init, "curl_global_init") && ..." and so stops at the first
// name not found. A partly filled table is never handed out.
#define ZUB_HTTP_TAKE(call) &&take(api.call, "curl_" #call)
  const bool all = true ZUB_HTTP_CURL_CALLS(ZUB_HTTP_TAKE);
#undef ZUB_HTTP_TAKE
  if (!all) return fail("the HTTP library {} lacks a call this client makes", ZUB_HTTP_CURL_FILE);
  return &api;
}
#else
// The linked build has the same signature, so global_init() need not know which one it got; this
// one cannot fail.
Result<const Curl*> load_curl() {
  static const Curl api = [] {
    Curl calls;
#define ZUB_HTTP_SET(call) calls.call = &::curl_##call;
    ZUB_HTTP_CURL_CALLS(ZUB_HTTP_SET)
#undef ZUB_HTTP_SET
    return calls;
  }();
  return &api;
}
#endif

const Curl* curl_calls = nullptr;  // set once the library is there

// The first outcome is kept for the life of the process: after a failed load, later requests get
// the same error without another try. call_once also makes concurrent first requests wait until
// the table is set.
Result<void> global_init() {
  static std::once_flag once;
  static Result<void> started;
  // OpenSSL, under libcurl, starts without its exit handler, as the realtime connection
  // starts it: a job's thread may still be ending when the program exits, and the handler
  // freed that thread's state while the thread's own end freed it too (a double free).
  std::call_once(once, [] {
    auto loaded = load_curl();
    if (!loaded) {
      started = std::unexpected(loaded.error());
      return;
    }
    // Has to precede libcurl's own start, which would otherwise initialise OpenSSL with the exit
    // handler.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    (*loaded)->global_init(CURL_GLOBAL_DEFAULT);
    curl_calls = *loaded;
  });
  return started;
}

// Dereferences without a check, so it may be called only after global_init() has succeeded.
const Curl& curl() { return *curl_calls; }

}  // namespace

bool HeaderLines::take(std::string_view line) {
  // After an interim 103 and then a 200, only the fields of the 200 remain.
  if (line.starts_with("HTTP/")) {
    fields_.clear();
    return false;
  }
  if (trim(line).empty()) return true;
  // Splits at the first colon only: "Date: 10:20:30" gives "date" and "10:20:30".
  if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name(trim(line.substr(0, colon)));
    for (char& c : name) c = lower(c);
    fields_.push_back({std::move(name), std::string(trim(line.substr(colon + 1)))});
  }
  return false;
}

// The view points into the stored field, so it must not be kept across a later take(), which may
// clear or move the fields.
std::optional<std::string_view> HeaderLines::find(std::string_view name) const {
  for (const Header& h : fields_)
    if (equal_ignoring_case(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

// The whole text must be digits: "12a" and "1, 2" give no value, nor does a number that overflows
// 64 bits.
std::optional<std::uint64_t> HeaderLines::content_length() const {
  auto text = find("content-length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  if (ec != std::errc{} || ptr != text->data() + text->size()) return std::nullopt;
  return n;
}

// One request on the wire: a multi handle drives it so that the body is taken only as
// fast as the reader asks for it.
struct Transfer {
  // These three are owned here and freed by the destructor. libcurl holds this object's address
  // for its callbacks, so a Transfer lives behind a unique_ptr and must not change its address.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  // libcurl does not copy the body it is given, so this copy must last as long as the easy handle.
  std::string request_body;
  std::string url;
  bool token_sent = false;

  HeaderLines headers;
  std::uint16_t status = 0;
  bool headers_done = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  // libcurl writes its detailed message here, so it too must outlive the easy handle.
  char errors[CURL_ERROR_SIZE] = {};

  // Bytes before offset have been read; the rest still wait for the reader.
  std::string buffer;  // arrived, not yet read
  std::size_t offset = 0;
  // Counts the body bytes that arrived, whether read or not; the limit is held against this
  // number.
  std::uint64_t received = 0;
  std::uint64_t limit = UINT64_MAX;
  bool over_limit = false;
  std::stop_token stop;
  bool stopped = false;
  // The server's stall rule: nothing arrived for this long ends the transfer.
  std::chrono::steady_clock::duration stall{0};
  // Starts at construction, so connecting and waiting for the first header count as silence too.
  std::chrono::steady_clock::time_point last_arrival = std::chrono::steady_clock::now();
  bool stalled = false;

  // The easy handle leaves the multi handle before either is cleaned up, and the header list goes
  // last because the easy handle refers to it. The null checks allow for a transfer that start()
  // gave up half-way.
  ~Transfer() {
    if (multi && easy) curl().multi_remove_handle(multi, easy);
    if (easy) curl().easy_cleanup(easy);
    if (multi) curl().multi_cleanup(multi);
    if (header_list) curl().slist_free_all(header_list);
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    t.last_arrival = std::chrono::steady_clock::now();
    // An interim 1xx answer ends with its blank line too; only a final one counts.
    if (t.headers.take(std::string_view(data, size * count))) {
      long code = 0;
      curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
      // Code 0 means that libcurl knows no status; the header is then taken as final rather than
      // waited on further.
      if (code >= 200 || code == 0) {
        t.status = std::uint16_t(std::clamp(code, 0L, 65535L));
        t.headers_done = true;
      }
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    t.last_arrival = std::chrono::steady_clock::now();
    std::size_t n = size * count;
    // Subtracting instead of adding avoids overflow, and the first test keeps the subtraction from
    // wrapping when the limit was lowered below what arrived. With limit 100 and 90 received, a
    // piece of 10 passes and one of 11 is refused whole.
    if (t.received > t.limit || n > t.limit - t.received) {
      // A short count makes the client stop the transfer at once.
      t.over_limit = true;
      return 0;
    }
    t.received += n;
    // The space is reused only once everything in it was read, so no unread bytes are moved to the
    // front.
    if (t.offset == t.buffer.size()) {
      t.buffer.clear();
      t.offset = 0;
    }
    t.buffer.append(data, n);
    return n;
  }

  // Called by the client at least once a second while the transfer runs.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(self);
    // Once seen, a stop stays set, and failure() can name it instead of libcurl's code for an
    // aborted callback.
    t.stopped = t.stopped || t.stop.stop_requested();
    return t.stopped ? 1 : 0;  // nonzero ends the transfer
  }

  // Lets the client work until something arrives or the transfer ends.
  void pump() {
    // One call is one round of work and may bring nothing, so callers loop until has_data(),
    // headers_done or done.
    int running = 0;
    CURLMcode mc = curl().multi_perform(multi, &running);
    // A multi error carries no transfer result, so a failing code is set to keep readers from
    // taking this for a normal end.
    if (mc != CURLM_OK) {
      done = true;
      result = CURLE_FAILED_INIT;
      return;
    }
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done = true;
        result = msg->data.result;
      }
    }
    // Ends the transfer even if no message came, so that the callers' loops cannot run forever.
    if (!running) done = true;
    // Does not wait when there is something to read. Otherwise it sleeps until the socket stirs or
    // 200 ms pass, which also bounds how late a stop or a stall is noticed.
    if (!done && !has_data()) curl().multi_poll(multi, nullptr, 0, 200, nullptr);
    // A stall time of 0 turns this rule off.
    if (!done && stall.count() > 0 && std::chrono::steady_clock::now() - last_arrival > stall) {
      stalled = true;
      done = true;
      result = CURLE_OPERATION_TIMEDOUT;
    }
  }

  bool has_data() const { return offset < buffer.size(); }

  Error failure() const {
    // The reasons found here come before libcurl's, whose code would only tell that a callback
    // ended the transfer.
    if (over_limit) return Error(fmt::format("the body is larger than {} bytes", limit));
    if (stopped) return Error("stopped");
    if (stalled)
      return Error(fmt::format("the server sent nothing for {} s",
                               std::chrono::duration_cast<std::chrono::seconds>(stall).count()));
    std::string detail = errors;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    Error e(curl().easy_strerror(result));
    // The general text comes first with the detail as its cause; a detail that repeats it is
    // dropped.
    if (!detail.empty() && detail != e.message()) return Error(e.message(), Error(detail));
    return e;
  }
};

Agent service_agent(std::string user_agent, std::chrono::seconds timeout) {
  Agent agent;
  agent.user_agent = std::move(user_agent);
  agent.timeout = timeout;
  agent.connect_timeout = std::chrono::seconds(15);
  agent.max_redirects = 10;
  return agent;
}

// Anything in doubt is a no: an address that does not parse, or a ws or wss one, gets no token. A
// request that began on https port 443 and is sent on to port 8443 of the same host loses it as
// well.
bool token_allowed(std::string_view first, std::string_view url) {
  auto a = parse_url(first);
  auto b = parse_url(url);
  if (!a || !b) return false;
  if (b->scheme != "http" && b->scheme != "https") return false;
  return check_token_transport(*b).has_value() && same_origin(*a, *b);
}

namespace {

// Makes one hop. first_url stays the caller's address on every hop, so the token is judged against
// where the request began, not against the previous hop.
Result<std::unique_ptr<Transfer>> start(const Agent& agent, const Request& request, std::string_view first_url,
                                        std::chrono::steady_clock::time_point deadline) {
  if (auto started = global_init(); !started) return std::unexpected(started.error().context("starting the HTTP client"));
  auto t = std::make_unique<Transfer>();
  t->multi = curl().multi_init();
  t->easy = curl().easy_init();
  if (!t->multi || !t->easy) return fail("cannot start the HTTP client");
  t->url = request.url;
  t->request_body = request.body;
  CURL* h = t->easy;

  // A line break in a header would start a header of its own; the value is not quoted
  // (it may be a credential).
  auto one_line = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == s.npos; };
  for (const Header& header : request.headers)
    if (!one_line(header.name) || !one_line(header.value)) return fail("the header {} holds a line break", header.name);
  // Checked even when the token will not be sent to this address.
  if (request.bearer_token && !one_line(*request.bearer_token)) return fail("the bearer token holds a line break");

  for (const Header& header : request.headers)
    t->header_list = curl().slist_append(t->header_list, (header.name + ": " + header.value).c_str());
  if (request.bearer_token && token_allowed(first_url, request.url)) {
    // libcurl copies the string into the list, so the temporary may go.
    t->header_list = curl().slist_append(t->header_list, ("authorization: Bearer " + *request.bearer_token).c_str());
    t->token_sent = true;
  }
  // No "Expect: 100-continue" round trip before a body.
  t->header_list = curl().slist_append(t->header_list, "Expect:");

  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Must not be passed on, since 0 would mean no time-out at all to libcurl. With a 600 s call of
  // which earlier hops used 598 s, this hop gets 2000 ms.
  if (remaining.count() <= 0) return fail("Timeout was reached");

  curl().easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one request at a time, so the token rule sees each.
  curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl().easy_setopt(h, CURLOPT_USERAGENT, agent.user_agent.c_str());
  curl().easy_setopt(h, CURLOPT_HTTPHEADER, t->header_list);
  curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, long(remaining.count()));
  curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::chrono::milliseconds(agent.connect_timeout).count()));
  // Keeps libcurl from using signals for its time-outs, which would disturb other threads.
  curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // These hosts are reached directly even when the environment names a proxy.
  curl().easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl().easy_setopt(h, CURLOPT_ERRORBUFFER, t->errors);
  curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl().easy_setopt(h, CURLOPT_HEADERDATA, t.get());
  curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl().easy_setopt(h, CURLOPT_WRITEDATA, t.get());
  t->stall = agent.stall_timeout;
  t->stop = agent.stop;
  // Progress calls are off by default; without this line on_progress would not run and a stop
  // would go unseen.
  curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl().easy_setopt(h, CURLOPT_XFERINFODATA, t.get());
  if (!agent.ca_file.empty()) curl().easy_setopt(h, CURLOPT_CAINFO, agent.ca_file.c_str());

  if (request.method == "GET") {
    curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // Tells libcurl that no body follows, whatever length the headers declare.
    curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // Setting the fields selects POST. Other methods take the same path and only replace the
    // method's name, so PUT carries its body this way. The explicit size lets a body contain zero
    // bytes.
    curl().easy_setopt(h, CURLOPT_POSTFIELDS, t->request_body.data());
    curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->request_body.size()));
    if (request.method != "POST") curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl().multi_add_handle(t->multi, h);
  while (!t->headers_done && !t->done) t->pump();
  // A transfer that failed after its headers still counts as an answer; the failure then shows
  // when the body is read.
  if (!t->headers_done) {
    if (t->result != CURLE_OK) return std::unexpected(t->failure());
    return fail("the server sent no answer");
  }
  return t;
}

}  // namespace

Result<Response> send(const Agent& agent, const Request& request) {
  auto deadline = std::chrono::steady_clock::now() + agent.timeout;
  // The copy changes from hop to hop while request.url keeps the first address for the token rule.
  Request hop = request;
  for (int redirects = 0;; ++redirects) {
    auto t = start(agent, hop, request.url, deadline);
    if (!t) return std::unexpected(t.error());
    std::uint16_t status = (*t)->status;
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    char* next = nullptr;
    // The resolved address belongs to the easy handle and lives only until this hop's Transfer is
    // destroyed, hence the copy into hop.url. It is null when the answer names no location, and
    // such an answer goes back to the caller.
    if (redirect) curl().easy_getinfo((*t)->easy, CURLINFO_REDIRECT_URL, &next);
    if (!redirect || !next || agent.max_redirects <= 0) return Response(std::move(*t));
    // With a maximum of 10, ten redirects are followed and the eleventh fails.
    if (redirects >= agent.max_redirects) return fail("Number of redirects hit maximum amount");
    auto parsed = parse_url(next);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
      return fail("a redirect leads to an address that is not http or https: {}", without_user_info(next));
    hop.url = next;
    // As browsers do: 303 always, and 301 or 302 after a POST, become a GET without a body.
    if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
      // HEAD stays HEAD, and a PUT answered with 302 keeps its method and body, as does every
      // request after 307 or 308.
      hop.method = "GET";
      hop.body.clear();
      // These fields describe the body that was just dropped.
      std::erase_if(hop.headers, [](const Header& h) {
        return equal_ignoring_case(h.name, "content-type") || equal_ignoring_case(h.name, "content-length");
      });
    }
  }
}

Response::Response(std::unique_ptr<Transfer> transfer) : t_(std::move(transfer)) {}
// Defaulted here because destroying the unique_ptr needs the complete Transfer. A moved-from
// Response holds null and may only be assigned to or destroyed.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const { return t_->status; }
const std::vector<Header>& Response::headers() const { return t_->headers.fields(); }
const std::string& Response::url() const { return t_->url; }
bool Response::token_sent() const { return t_->token_sent; }
bool Response::over_limit() const { return t_->over_limit; }

std::optional<std::string_view> Response::header(std::string_view name) const { return t_->headers.find(name); }

std::optional<std::uint64_t> Response::content_length() const { return t_->headers.content_length(); }

// A body without a declared length does not count as small.
bool Response::declares_small_body() const {
  auto n = content_length();
  return n && *n <= whole_body_bytes;
}

void Response::set_limit(std::uint64_t limit) {
  t_->limit = limit;
  // Bytes may have come in with the headers, so a limit set now can already be passed.
  if (t_->received > limit) t_->over_limit = true;
}

Result<std::size_t> Response::read(char* out, std::size_t size) {
  Transfer& t = *t_;
  // Once the limit is passed, bytes still in the buffer are withheld too.
  if (t.over_limit) return std::unexpected(t.failure());
  // Returns before any pumping, so an empty request does not wait; this 0 does not mean the end of
  // the body.
  if (size == 0) return 0;
  while (!t.has_data() && !t.done) t.pump();
  if (t.has_data()) {
    // Hands out what is there rather than filling the caller's space, so a short count does not
    // mean the end.
    std::size_t n = std::min(size, t.buffer.size() - t.offset);
    std::memcpy(out, t.buffer.data() + t.offset, n);
    t.offset += n;
    return n;
  }
  // Reached only with an empty buffer: if the connection breaks after 500 bytes, those are
  // delivered first and the error follows.
  if (t.over_limit || t.result != CURLE_OK) return std::unexpected(t.failure());
  return 0;
}

Result<std::string> Response::read_all(std::uint64_t limit) {
  Transfer& t = *t_;
  // A limit can only be tightened here: after set_limit(100), read_all(200) still stops at 100.
  t.limit = std::min(t.limit, limit);
  // Refuses a body declared too large before reading or reserving anything.
  if (auto declared = content_length(); declared && *declared > t.limit) {
    t.over_limit = true;
    return std::unexpected(t.failure());
  }
  std::string out;
  try {
    if (auto declared = content_length()) out.reserve(std::size_t(*declared));
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for a body of {} bytes", *content_length());
  }
  auto ok = stream(limit, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  if (!ok) return std::unexpected(ok.error());
  return out;
}

Result<void> Response::stream(std::uint64_t limit, const std::function<bool(std::string_view)>& chunk) {
  Transfer& t = *t_;
  t.limit = std::min(t.limit, limit);
  // What arrived with the headers already counts.
  if (t.received > t.limit) t.over_limit = true;
  if (t.over_limit) return std::unexpected(t.failure());
  for (;;) {
    while (!t.has_data() && !t.done) t.pump();
    if (t.has_data()) {
      // The view stays valid only during the call, since the next pump may clear or move the
      // buffer; chunk must copy what it wants to keep.
      std::string_view piece(t.buffer.data() + t.offset, t.buffer.size() - t.offset);
      t.offset = t.buffer.size();
      if (!chunk(piece)) {
        // Stop here: the transfer is dropped with the answer.
        t.done = true;
        return {};
      }
      continue;
    }
    // As in read(), a failure is reported only after all that arrived was passed on.
    if (t.over_limit || t.result != CURLE_OK) return std::unexpected(t.failure());
    return {};
  }
}

}  // namespace zub::http
