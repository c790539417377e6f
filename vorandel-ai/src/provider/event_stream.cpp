/*
 * Passes on events from an owned Source and drops it at its first empty result, which makes the
 * end permanent.
 */
#include <utility>

#include "vorandel_ai/stream.h"

namespace vorandel_ai::types {

EventStream::EventStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}
EventStream::EventStream(EventStream&&) noexcept = default;
EventStream& EventStream::operator=(EventStream&&) noexcept = default;
EventStream::~EventStream() = default;

std::optional<StreamEvent> EventStream::next() {
  // Null once the stream has ended or been moved from.
  if (!source_) return std::nullopt;
  std::optional<StreamEvent> event = source_->next();
  if (!event) source_.reset();  // ended: release the response and its connection now
  return event;
}

}  // namespace vorandel_ai::types
