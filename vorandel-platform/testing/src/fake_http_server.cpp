/*
 * Runs an HTTP server on a loopback port that records each request and answers it from a script
 * set by the test. One shared callback handles the methods registered in the constructor: it turns
 * the httplib request into a RecordedRequest, asks answer() for a ScriptedResponse, and sends that
 * whole or in delayed chunks. The server's threads and the test share the requests, queues and
 * handlers under mutex_, and stopping_ cuts short the scripted delays when the server is
 * destroyed.
 */
#include "vorandel_platform/testing/fake_http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace vorandel_platform::testing {

namespace {

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

RecordedRequest record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.target = request.target;
  // Scripts are looked up by path without the query: "/v1/x?a=1" gives "/v1/x"; with no '?', find
  // returns npos and substr keeps the whole target.
  recorded.path = request.target.substr(0, request.target.find('?'));
  for (const auto& [name, value] : request.headers) {
    // httplib adds these itself; they were not sent by the client.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    recorded.headers.emplace_back(name, value);
  }
  recorded.body = request.body;
  return recorded;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignore_case(key, name)) return value;
  }
  return std::nullopt;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
  auto serve = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded = record(request);
    // The request is recorded before head_delay starts, so wait_for_requests() can return while
    // the client still waits for the head.
    ScriptedResponse script = answer(recorded);
    if (sleep_with_cancel(script.head_delay, stopping_)) {
      response.status = 503;
      return;
    }
    response.status = script.status;
    std::string content_type = "text/plain";
    for (const auto& [name, value] : script.headers) {
      if (equals_ignore_case(name, "Content-Type")) {
        content_type = value;
      } else {
        response.set_header(name, value);
      }
    }
    bool streamed = script.chunks.size() > 1 || script.chunk_delay.count() > 0 ||
                    script.hold_open.count() > 0;
    if (!streamed) {
      response.set_content(script.chunks.empty() ? std::string() : script.chunks.front(),
                           content_type);
      return;
    }
    // The provider runs after this callback has returned, so it owns the script and holds its own
    // copy of stopping_.
    auto stopping = stopping_;
    response.set_chunked_content_provider(
        content_type, [script = std::move(script), stopping](size_t, httplib::DataSink& sink) {
          for (const auto& chunk : script.chunks) {
            if (sleep_with_cancel(script.chunk_delay, stopping)) return false;
            if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
          }
          // hold_open keeps the body unfinished after the last scripted chunk; only done() ends
          // it, so a cancel here leaves it without its end.
          if (sleep_with_cancel(script.hold_open, stopping)) return false;
          sink.done();
          return true;
        });
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  server_->Put(".*", serve);
  server_->Patch(".*", serve);
  server_->Delete(".*", serve);
  server_->Options(".*", serve);

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    ADD_FAILURE() << "the fake HTTP server cannot bind a port on 127.0.0.1";
    return;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs; a destructor right after the
  // constructor must not leave that loop running.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
  // Cancelling first wakes callbacks out of their scripted delays; otherwise the join would last
  // until those ran out.
  stopping_.cancel();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FakeHttpServer::respond(const std::string& path, ScriptedResponse response) {
  handle(path, [response = std::move(response)](const RecordedRequest&) { return response; });
}

void FakeHttpServer::enqueue(const std::string& path, ScriptedResponse response) {
  std::lock_guard lock(mutex_);
  queued_[path].push_back(std::move(response));
}

void FakeHttpServer::handle(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

// Records the request, then picks its answer: queued responses first, each used once, then the
// path's handler, then a 404. With A and B queued and respond() set to C, four requests get A, B,
// C, C.
ScriptedResponse FakeHttpServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    recorded_.notify_all();
    if (auto queue = queued_.find(request.path); queue != queued_.end() && !queue->second.empty()) {
      ScriptedResponse next = std::move(queue->second.front());
      queue->second.pop_front();
      return next;
    }
    if (auto found = handlers_.find(request.path); found != handlers_.end()) {
      handler = found->second;
    }
  }
  if (!handler) return ScriptedResponse{.status = 404, .chunks = {"no scripted response"}};
  // The copied handler runs without mutex_ held, so it may call requests() or enqueue() itself
  // without a deadlock.
  return handler(request);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// Counts requests from the server's start, so ones recorded before the call count too.
bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

}  // namespace vorandel_platform::testing
