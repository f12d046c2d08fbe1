#include "posix/cups_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "base/decimal.h"
#include "base/escaped.h"
#include "posix/cups_connection.h"
#include "posix/cups_library.h"
#include "posix/password_prompt.h"
#include "printer/host_port.h"

namespace quorvadel::posix {

namespace {

using Clock = Waiter::Clock;

constexpr std::string_view kCupsScheme = "cups:";
constexpr std::string_view kIppScheme = "ipp://";
constexpr std::string_view kIppsScheme = "ipps://";
constexpr int kIppPort = 631;

constexpr const char* kJobName = "Quorvadel Printer Control";
// The terminal the program runs on, where a password is asked for.
constexpr int kKeyboard = STDIN_FILENO;
constexpr int kScreen = STDOUT_FILENO;
constexpr int kPasswordTries = 3;
constexpr const char* kRawFormat = "application/vnd.cups-raw";
// Bytes held before they go out as one piece of the document; a key wait sends them sooner.
// A dot-matrix printer takes a few seconds to print this much, so nothing waits on it.
constexpr std::size_t kChunkSize = 1024;
// How often libcups asks whether a wait may go on; the deadline itself is the time-out.
constexpr double kWaitSlice = 0.1;
constexpr int kPrinterStopped = IPP_PSTATE_STOPPED;

constexpr std::array kPrinterAttributes{"printer-state", "printer-state-reasons",
                                        "printer-state-message", "printer-is-accepting-jobs"};

// Longer than any run; keeps the deadline in milliseconds within an int.
constexpr std::chrono::duration<double> kLongestWait{1e6};

// Where the job goes: the server to connect to, and the printer on it.
struct Destination {
  std::string host;
  int port = kIppPort;
  http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
  std::string printer_uri;
  std::string resource;  // the HTTP path the requests are posted to
};

class CupsPort final : public printer::PrinterPort {
 public:
  CupsPort(std::string target, PortSettings settings)
      : target_(std::move(target)), settings_(settings) {}
  ~CupsPort() override {
    CupsPort::close();
    // The password leaves no copy in memory that is given back to the allocator.
    ::explicit_bzero(password_.data(), password_.size());
  }
  CupsPort(const CupsPort&) = delete;
  CupsPort& operator=(const CupsPort&) = delete;

  // The job is created before the terminal is taken, so that a server that wants a password
  // can be answered in the terminal's normal mode. A termination at the prompt ends the
  // program once libcups has returned.
  void prepare() override {
    signal_waiter_ = &settings_.end_waiter;
    opened_ = open_job(::isatty(kKeyboard) == 1);
    signal_waiter_ = nullptr;
    may_ask_ = false;
    if (termination_) throw TerminationRequest{termination_->signal};
  }

  printer::Delivery open() override {
    if (!opened_) opened_ = open_job(false);
    return *opened_;
  }

  printer::Delivery open_job(bool may_ask) {
    std::string why;
    cups_ = CupsLibrary::load(why);
    if (!cups_) return printer::no_port("libcups is not available (" + why + ")");
    may_ask_ = may_ask;
    cups_->cupsSetPasswordCB2(password_for_server, this);
    if (!find_destination()) return printer::no_port(reason_);
    http_ = connect();
    if (http_ == nullptr && connect_failure_.timed_out) {
      standing(printer::kStatusTimeout, server_name() + ": " + connect_failure_.reason);
      return printer::delivered();
    }
    if (http_ == nullptr) {
      return printer::no_port("cannot connect to " + server_name() + ": " +
                              connect_failure_.reason);
    }
    // Each step either fails (absent), leaves a status for every byte, or goes on.
    for (const auto step :
         {&CupsPort::check_printer, &CupsPort::create_job, &CupsPort::start_document}) {
      if (!(this->*step)()) return printer::no_port(reason_);
      if (standing_.failed()) break;
    }
    return printer::delivered();
  }

  // Bytes wait in the buffer; a full one goes out, and its answer is this byte's.
  printer::Delivery deliver(std::uint8_t byte) override {
    if (standing_.failed()) return standing_;
    buffer_.push_back(static_cast<char>(byte));
    return buffer_.size() < kChunkSize ? printer::delivered() : unless_ended(send_chunk());
  }

  // Also with nothing to send, a server that has dropped the open document is dealt with
  // here, at a key wait, rather than at the end.
  printer::Delivery flush() override {
    if (buffer_.empty() && !(document_open_ && server_ended())) return printer::delivered();
    return unless_ended(send_chunk());
  }

  // The normal end: the rest goes out and the document is finished; a server that does not
  // take the job makes the end a Device Fault.
  printer::Delivery finish() override {
    signal_waiter_ = &settings_.end_waiter;
    const bool taken = !document_open_ || finish_document();
    printer::Delivery answer =
        taken ? printer::delivered()
              : printer::failure(printer::kStatusIoError,
                                 "the server did not take the job: " + last_error());
    if (taken) job_id_ = 0;
    document_open_ = false;
    close();
    signal_waiter_ = nullptr;
    if (termination_) throw TerminationRequest{termination_->signal};
    return answer;
  }

  // The job is never left open on the server: what was sent is finished as the document,
  // and a job whose document broke off is cancelled.
  void close() override {
    Waiter* const before = std::exchange(signal_waiter_, &settings_.end_waiter);
    if (document_open_ && finish_document()) job_id_ = 0;
    document_open_ = false;
    if (job_id_ != 0) cancel_job();
    if (http_ != nullptr) cups_->httpClose(http_);
    http_ = nullptr;
    signal_waiter_ = before;
  }

  std::string output() const override {
    return reasons_note_.empty() ? "" : "quorvadel: " + target_ + ": " + reasons_note_ + "\n";
  }

 private:
  bool find_destination() {
    if (target_.starts_with(kCupsScheme)) return find_queue(target_.substr(kCupsScheme.size()));
    return find_printer_uri();
  }

  bool find_queue(std::string_view queue_target) {
    const CupsQueueRead read = parse_cups_queue(queue_target);
    if (!read.problem.empty()) {
      return absent("not a queue (" + read.problem + "): expected cups:QUEUE[@HOST[:PORT]]");
    }
    const CupsQueue& queue = read.queue;
    destination_.host = queue.host.empty() ? cups_->cupsServer() : queue.host;
    destination_.port = queue.port != 0      ? queue.port
                        : queue.host.empty() ? cups_->ippPort()
                                             : kIppPort;
    destination_.encryption = cups_->cupsEncryption();
    destination_.resource = "/printers/" + queue.name;
    std::array<char, HTTP_MAX_URI> uri{};
    cups_->httpAssembleURI(HTTP_URI_CODING_ALL, uri.data(), uri.size(), "ipp", nullptr, "localhost",
                           destination_.port, destination_.resource.c_str());
    destination_.printer_uri = uri.data();
    return true;
  }

  bool find_printer_uri() {
    std::array<char, HTTP_MAX_URI> scheme{};
    std::array<char, HTTP_MAX_URI> user{};
    std::array<char, HTTP_MAX_HOST> host{};
    std::array<char, HTTP_MAX_URI> resource{};
    int port = 0;
    const http_uri_status_t status = cups_->httpSeparateURI(
        HTTP_URI_CODING_ALL, target_.c_str(), scheme.data(), static_cast<int>(scheme.size()),
        user.data(), static_cast<int>(user.size()), host.data(), static_cast<int>(host.size()),
        &port, resource.data(), static_cast<int>(resource.size()));
    if (status < HTTP_URI_STATUS_OK || host[0] == '\0') return absent("not a printer URI");
    destination_.host = host.data();
    destination_.port = port;
    // The user's setting (client.conf's Encryption), except that ipps always means TLS.
    destination_.encryption =
        target_.starts_with(kIppsScheme) ? HTTP_ENCRYPTION_ALWAYS : cups_->cupsEncryption();
    destination_.printer_uri = target_;
    destination_.resource = resource.data();
    return true;
  }

  std::string server_name() const {
    return posix::server_name(destination_.host, destination_.port);
  }

  // Connecting waits no longer than the time-out; every later wait of libcups asks
  // keep_waiting whether the deadline of the current step has passed.
  http_t* connect() {
    start_step();
    return connect_within(*cups_, destination_.host, destination_.port, destination_.encryption,
                          timeout(), std::min(kWaitSlice, timeout().count()), keep_waiting, this,
                          connect_failure_);
  }

  // libcups asks for a password for each answer that wants one. At start, on a terminal, the
  // user is asked up to three times; later, the password given then is offered once a step;
  // otherwise the request fails at once, saying why.
  static const char* password_for_server(const char* /*prompt*/, http_t* /*http*/,
                                         const char* /*method*/, const char* /*resource*/,
                                         void* port) {
    return static_cast<CupsPort*>(port)->password();
  }

  const char* password() {
    if (may_ask_) return ask_user();
    if (!password_.empty() && !password_offered_) {
      password_offered_ = true;
      return password_.c_str();
    }
    if (password_.empty()) {
      password_refusal_ = std::string("the server wants the password of ") + cups_->cupsUser() +
                          ", which is asked for only at start on a terminal (CUPS_USER names "
                          "another user)";
    }
    return nullptr;
  }

  // The prompt is no wait for the server: the step's deadline starts again after it.
  const char* ask_user() {
    if (tries_ == kPasswordTries) return nullptr;
    ++tries_;
    const bool watched = watch_.has_value();
    if (watched && watch_->stop()) {
      timed_out_ = true;
      return nullptr;
    }
    std::optional<std::string> answer;
    try {
      answer = ask_password(
          kKeyboard, kScreen,
          "Password for " + escaped(cups_->cupsUser()) + " on " + escaped(destination_.host) + ": ",
          settings_.end_waiter);
    } catch (const TerminationRequest& request) {
      termination_ = request;
      return nullptr;
    }
    start_step();
    if (watched) watch_.emplace(*cups_, http_, deadline_);
    if (!answer) return nullptr;
    password_ = std::move(*answer);
    return password_.c_str();
  }

  static int keep_waiting(http_t* /*http*/, void* port) {
    auto* self = static_cast<CupsPort*>(port);
    if (self->ended_by_signal()) return 0;
    if (Clock::now() < self->deadline_) return 1;
    self->timed_out_ = true;
    return 0;
  }

  // A termination ends libcups's wait as it would any other: during the run as the terminal's
  // waits do (after the grace for the item in flight); where the terminal is not the program's
  // (the start, the end) at once, the break too. The program ends by it once libcups returns.
  bool ended_by_signal() {
    if (termination_) return true;
    Waiter& waiter = signal_waiter_ != nullptr ? *signal_waiter_ : settings_.waiter;
    try {
      waiter.wait(-1, 0, Clock::now());
    } catch (const TerminationRequest& request) {
      termination_ = request;
    }
    return termination_.has_value();
  }

  printer::Delivery unless_ended(printer::Delivery answer) const {
    if (termination_) throw TerminationRequest{termination_->signal};
    return answer;
  }

  void start_step() {
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout());
    timed_out_ = false;
    password_offered_ = false;
  }

  std::chrono::duration<double> timeout() const {
    return std::min(settings_.timeout, kLongestWait);
  }

  // A request with the printer's URI and the user's name, as every one here needs.
  IppMessage request(ipp_op_t operation) const {
    IppMessage message(*cups_, cups_->ippNewRequest(operation));
    cups_->ippAddString(message.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        destination_.printer_uri.c_str());
    cups_->ippAddString(message.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                        nullptr, cups_->cupsUser());
    return message;
  }

  // Sends a request and reads the answer; empty when it failed, with the reason recorded.
  std::optional<IppMessage> exchange(IppMessage& message) {
    start_step();
    watch_.emplace(*cups_, http_, deadline_);
    IppMessage response(
        *cups_, cups_->cupsDoRequest(http_, message.release(), destination_.resource.c_str()));
    timed_out_ = watch_->stop() || timed_out_;
    watch_.reset();
    if (response.get() != nullptr && cups_->cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
      return response;
    }
    reason_ = failed_request_reason();
    return std::nullopt;
  }

  std::string failed_request_reason() const {
    if (timed_out_) return "no answer in " + decimal_text(timeout().count()) + " s";
    return password_refusal_.empty() ? last_error() : password_refusal_;
  }

  // A printer that does not answer or is stopped is there, but every byte gets its status; a
  // queue that is unknown or takes no jobs is absent. Any other state reason (a media-empty
  // left over from an earlier job, say) stops nothing, as with lp: the job's own backend run
  // is what clears it.
  bool check_printer() {
    IppMessage message = request(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups_->ippAddStrings(message.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         static_cast<int>(kPrinterAttributes.size()), nullptr,
                         kPrinterAttributes.data());
    const auto response = exchange(message);
    if (!response) return no_answer();
    ipp_t* attributes = response->get();
    const std::string message_text = text_of(attributes, "printer-state-message");
    const std::string detail = message_text.empty() ? "" : " (" + message_text + ")";
    ipp_attribute_t* accepting =
        cups_->ippFindAttribute(attributes, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting != nullptr && !cups_->ippGetBoolean(accepting, 0)) {
      return absent("the printer is not accepting jobs" + detail);
    }
    if (state_of(attributes) == kPrinterStopped) {
      return standing(printer::kStatusIoError, "the printer is stopped" + detail);
    }
    if (const std::string reasons = state_reasons(attributes); !reasons.empty()) {
      reasons_note_ = "the printer reports " + reasons + detail;
    }
    return true;
  }

  bool create_job() {
    IppMessage message = request(IPP_OP_CREATE_JOB);
    cups_->ippAddString(message.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                        kJobName);
    const auto response = exchange(message);
    if (!response) return no_answer();
    ipp_attribute_t* id = cups_->ippFindAttribute(response->get(), "job-id", IPP_TAG_INTEGER);
    if (id == nullptr) return absent("the server gave the job no number");
    job_id_ = cups_->ippGetInteger(id, 0);
    return true;
  }

  // The job's one document, raw, its length open: the chunks follow as the program sends.
  bool start_document() {
    IppMessage message = request(IPP_OP_SEND_DOCUMENT);
    cups_->ippAddInteger(message.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
    cups_->ippAddString(message.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format",
                        nullptr, kRawFormat);
    cups_->ippAddBoolean(message.get(), IPP_TAG_OPERATION, "last-document", 1);
    start_step();
    const http_status_t status = cups_->cupsSendRequest(
        http_, message.get(), destination_.resource.c_str(), CUPS_LENGTH_VARIABLE);
    if (status == HTTP_STATUS_CONTINUE) {
      document_open_ = true;
      return true;
    }
    reason_ = failed_request_reason();
    return timed_out_ ? standing(printer::kStatusTimeout, reason_) : absent(reason_);
  }

  // The chunk's wait goes through the program's waiter, so signals are serviced and the
  // screen is up to date while the server is slow. libcups would keep the chunk in its own
  // buffer, so it is pushed out at once.
  printer::Delivery send_chunk() {
    start_step();
    if (server_ended() && !resume_job()) return failed(failure_status(), reason_);
    if (!settings_.waiter.wait(cups_->httpGetFd(http_), POLLOUT, deadline_)) {
      return failed(printer::kStatusTimeout, no_byte_taken());
    }
    if (!write_piece(buffer_)) return failed(failure_status(), reason_);
    sent_ += buffer_;
    buffer_.clear();
    return printer::delivered();
  }

  // One piece of the document, pushed past libcups's own buffer; false with the reason.
  // An empty piece would end the document, as a chunk of length 0 ends the request.
  bool write_piece(const std::string& piece) {
    if (piece.empty()) return true;
    const http_status_t status = cups_->cupsWriteRequestData(http_, piece.data(), piece.size());
    if (status == HTTP_STATUS_CONTINUE && cups_->httpFlushWrite(http_) >= 0) return true;
    if (timed_out_) {
      reason_ = no_byte_taken();
    } else {
      reason_ = status == HTTP_STATUS_CONTINUE ? system_error() : last_error();
    }
    return false;
  }

  std::uint8_t failure_status() const {
    return timed_out_ ? printer::kStatusTimeout : printer::kStatusIoError;
  }

  // A server that has closed the connection would take one more write without complaint,
  // so its end of file is looked for first.
  bool server_ended() {
    char next = 0;
    if (::recv(cups_->httpGetFd(http_), &next, 1, MSG_PEEK | MSG_DONTWAIT) != 0) return false;
    reason_ = "the server closed the connection";
    return true;
  }

  // The server dropped the open document (CUPS does so once a request has been idle for its
  // Timeout) and kept none of it: the job is made again on a new connection with every byte
  // sent so far, and the dropped one is cancelled. A server that has gone cannot be reached.
  bool resume_job() {
    const std::string reason = reason_;
    cancel_job();
    if (http_ == nullptr) {
      reason_ = reason;
      return false;
    }
    return create_job() && !standing_.failed() && start_document() && !standing_.failed() &&
           write_piece(sent_);
  }

  // The rest of the buffer and the document's end; true when the server took the job.
  bool finish_document() {
    start_step();
    if (server_ended() && !resume_job()) return false;
    if (!buffer_.empty() && !write_piece(buffer_)) return false;
    buffer_.clear();
    const IppMessage response(*cups_, cups_->cupsGetResponse(http_, destination_.resource.c_str()));
    return response.get() != nullptr && cups_->cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }

  // On a connection of its own, as the broken one may be unusable.
  void cancel_job() {
    if (http_ != nullptr) cups_->httpClose(http_);
    http_ = connect();
    if (http_ == nullptr) return;
    IppMessage message = request(IPP_OP_CANCEL_JOB);
    cups_->ippAddInteger(message.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
    const std::string reason = reason_;
    exchange(message);
    reason_ = reason;
    job_id_ = 0;
  }

  int state_of(ipp_t* attributes) const {
    ipp_attribute_t* state = cups_->ippFindAttribute(attributes, "printer-state", IPP_TAG_ENUM);
    return state == nullptr ? 0 : cups_->ippGetInteger(state, 0);
  }

  std::string text_of(ipp_t* attributes, const char* name) const {
    ipp_attribute_t* text = cups_->ippFindAttribute(attributes, name, IPP_TAG_TEXT);
    const char* value = text == nullptr ? nullptr : cups_->ippGetString(text, 0, nullptr);
    return value == nullptr ? "" : value;
  }

  // The printer's state reasons other than "none", joined by commas; empty when none.
  std::string state_reasons(ipp_t* attributes) const {
    ipp_attribute_t* reasons =
        cups_->ippFindAttribute(attributes, "printer-state-reasons", IPP_TAG_KEYWORD);
    std::string joined;
    for (int i = 0; reasons != nullptr && i < cups_->ippGetCount(reasons); ++i) {
      const char* text = cups_->ippGetString(reasons, i, nullptr);
      const std::string_view reason = text == nullptr ? "none" : text;
      if (reason == "none") continue;
      if (!joined.empty()) joined += ", ";
      joined += reason;
    }
    return joined;
  }

  std::string last_error() const {
    const char* text = cups_->cupsLastErrorString();
    return text == nullptr || *text == '\0' ? "the server failed" : text;
  }

  std::string system_error() const { return std::strerror(cups_->httpError(http_)); }

  std::string no_byte_taken() const {
    return "no byte taken in " + decimal_text(timeout().count()) + " s";
  }

  // A request that got no good answer: the time-out is the printer's status from now on;
  // any other failure means the queue cannot be used.
  bool no_answer() {
    if (timed_out_) return standing(printer::kStatusTimeout, reason_);
    return false;
  }

  bool absent(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  bool standing(std::uint8_t status, std::string reason) {
    standing_ = printer::failure(status, std::move(reason));
    return true;
  }

  printer::Delivery failed(std::uint8_t status, std::string reason) {
    document_open_ = false;
    buffer_.clear();
    standing(status, std::move(reason));
    return standing_;
  }

  std::string target_;
  PortSettings settings_;
  std::unique_ptr<CupsLibrary> cups_;
  Destination destination_;
  http_t* http_ = nullptr;
  int job_id_ = 0;
  bool document_open_ = false;
  std::string buffer_;
  std::string sent_;  // the document so far, should the server drop it
  // Once failed, every byte is answered with it: a printer found stopped, out of paper or
  // silent at open, or a chunk that failed.
  printer::Delivery standing_;
  std::string reason_;  // why the last request or write failed
  ConnectFailure connect_failure_;
  // The printer's state reasons when the job went ahead beside them, for after the end.
  std::string reasons_note_;
  Clock::time_point deadline_{};
  bool timed_out_ = false;
  // Bounds the request in flight, whose answer libcups awaits a second at least.
  std::optional<DeadlineWatch> watch_;
  std::optional<printer::Delivery> opened_;
  bool may_ask_ = false;
  int tries_ = 0;
  std::string password_;
  bool password_offered_ = false;
  std::string password_refusal_;
  std::optional<TerminationRequest> termination_;
  Waiter* signal_waiter_ = nullptr;  // while the terminal is not the program's; else its own
};

}  // namespace

CupsQueueRead parse_cups_queue(std::string_view target) {
  const auto at = target.find('@');
  const std::string_view name = target.substr(0, at);
  if (name.empty()) return {{}, "the queue name is missing"};
  if (name.find('/') != std::string_view::npos) return {{}, "a queue name has no '/'"};
  if (at == std::string_view::npos) return {{std::string(name), {}, 0}, {}};
  printer::HostPortRead server = printer::parse_host_port(target.substr(at + 1));
  if (!server.problem.empty()) return {{}, std::move(server.problem)};
  return {{std::string(name), std::move(server.address.host), server.address.port.value_or(0)}, {}};
}

bool is_cups_target(std::string_view target) {
  return target.starts_with(kCupsScheme) || target.starts_with(kIppScheme) ||
         target.starts_with(kIppsScheme);
}

// An IPP URI's server is the part after "//" up to the path, less any "user@".
std::string cups_target_problem(std::string_view target) {
  if (target.starts_with(kCupsScheme))
    return parse_cups_queue(target.substr(kCupsScheme.size())).problem;
  const std::string_view rest = target.substr(target.find("//") + 2);
  std::string_view server = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = server.rfind('@'); at != std::string_view::npos) server.remove_prefix(at + 1);
  return printer::parse_host_port(server).problem;
}

std::unique_ptr<printer::PrinterPort> make_cups_port(std::string target, PortSettings settings) {
  return std::make_unique<CupsPort>(std::move(target), settings);
}

}  // namespace quorvadel::posix
