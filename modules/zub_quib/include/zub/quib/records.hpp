#pragma once
// The records in which the assistant client holds the Quib service's answers. One
// reading rule serves them all: object or array form, unknown keys skipped, a key
// of the record twice "duplicate field", the first required key absent "missing
// field". The keys are the service's, `periodEnd` and `retryAfter` as it spells them.
// These ErrorBody and ErrorDetail are the assistant's own, not the registry's.
//
//   auto start = read_quib_record<DeviceStart>(body);   // or the error, with its position

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/value.hpp"

namespace zub::quib {

struct DeviceStart {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 0;
  friend bool operator==(const DeviceStart&, const DeviceStart&) = default;
};

struct MeUser {
  std::string id;
  std::string email;
  std::optional<std::string> name;
  friend bool operator==(const MeUser&, const MeUser&) = default;
};

struct MePlan {
  std::string id;
  std::string name;
  std::vector<std::string> models;
  friend bool operator==(const MePlan&, const MePlan&) = default;
};

struct Balance {
  std::string plan;
  std::int64_t monthly = 0;
  std::int64_t topup = 0;
  std::int64_t total = 0;
  std::int64_t period_end = 0;  // "periodEnd"
  friend bool operator==(const Balance&, const Balance&) = default;
};

struct MeLinks {
  std::string account;
  std::string pricing;
  friend bool operator==(const MeLinks&, const MeLinks&) = default;
};

struct Me {
  MeUser user;
  MePlan plan;
  Balance balance;
  MeLinks links;
  friend bool operator==(const Me&, const Me&) = default;
};

struct ModeInfo {
  std::string id;
  std::string name;
  std::string tagline;
  std::string mood;
  std::string greeting;
  std::vector<std::string> examples;
  friend bool operator==(const ModeInfo&, const ModeInfo&) = default;
};

// The answer of "/quib/modes".
struct R {
  std::vector<ModeInfo> modes;
  friend bool operator==(const R&, const R&) = default;
};

struct ErrorDetail {
  std::string code;
  std::string message;
  std::optional<std::uint64_t> retry_after;  // "retryAfter"
  friend bool operator==(const ErrorDetail&, const ErrorDetail&) = default;
};

struct ErrorBody {
  ErrorDetail error;
  friend bool operator==(const ErrorBody&, const ErrorBody&) = default;
};

// One record from a whole answer body; only white space may follow it.
template <class T>
std::expected<T, json::JsonReadError> read_quib_record(std::string_view body);
// The same from a byte stream read to its end.
template <class T>
std::expected<T, json::JsonReadError> read_quib_record(json::ByteSource& body);

extern template std::expected<DeviceStart, json::JsonReadError> read_quib_record(std::string_view);
extern template std::expected<Me, json::JsonReadError> read_quib_record(std::string_view);
extern template std::expected<R, json::JsonReadError> read_quib_record(std::string_view);
extern template std::expected<ErrorBody, json::JsonReadError> read_quib_record(std::string_view);
extern template std::expected<DeviceStart, json::JsonReadError> read_quib_record(json::ByteSource&);
extern template std::expected<Me, json::JsonReadError> read_quib_record(json::ByteSource&);
extern template std::expected<R, json::JsonReadError> read_quib_record(json::ByteSource&);

// A Balance out of an already parsed value (a chat stream's done event); the
// errors carry no position.
Result<Balance> balance_from_value(const json::Value& value);

}  // namespace zub::quib
