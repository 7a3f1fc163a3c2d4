// Following the writing operations for the observer: which one runs, what the meter
// acknowledged, and how it ended.
#include "engine/write_observer.h"

#include <array>
#include <utility>

#include "engine/engine.h"
#include "engine/texts.h"

namespace nord5 {
namespace {

constexpr std::array<std::pair<MeterWrite, const char*>, 10> kNames{{
    {MeterWrite::FullConfiguration, "full configuration"},
    {MeterWrite::UserConfiguration, "user configuration"},
    {MeterWrite::UserMenu, "LCD menu"},
    {MeterWrite::PrimaryAddress, "primary address"},
    {MeterWrite::Identification, "identification"},
    {MeterWrite::Time, "time"},
    {MeterWrite::PulseStartValue1, "pulse start value 1"},
    {MeterWrite::PulseStartValue2, "pulse start value 2"},
    {MeterWrite::TestMode, "test mode"},
    {MeterWrite::Memory, "memory"},
}};

}  // namespace

const char* MeterWriteName(MeterWrite kind) {
  for (const auto& [k, name] : kNames)
    if (k == kind) return name;
  return "";
}

std::optional<MeterWrite> MeterWriteFromName(const std::string& name) {
  for (const auto& [k, n] : kNames)
    if (name == n) return k;
  return std::nullopt;
}

void TProtocolEngine::BeginOperation(std::optional<MeterWrite> kind) {
  if (Running()) return;
  pending_write_.reset();
  hold_write_ = false;
  if (kind) {
    pending_write_.emplace();
    pending_write_->kind = *kind;
  }
}

void TProtocolEngine::FailWrite(std::string_view reason) {
  if (pending_write_ && !pending_write_->done && pending_write_->reason.empty())
    pending_write_->reason = std::string(reason);
}

void TProtocolEngine::WriteAcknowledged(std::string detail) {
  if (!pending_write_) return;
  pending_write_->done = true;
  pending_write_->reason.clear();
  if (!detail.empty()) pending_write_->detail = std::move(detail);
}

void TProtocolEngine::FinishWrite() {
  if (!pending_write_ || hold_write_) return;
  WriteOutcome outcome = std::move(*pending_write_);
  pending_write_.reset();
  if (!outcome.done && outcome.reason.empty())
    outcome.reason = "The exchange ended before the meter acknowledged the write";
  if (observer_ != nullptr) observer_->WriteEnded(outcome);
}

}  // namespace nord5
