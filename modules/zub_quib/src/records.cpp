/*
 * Tells the JSON reader how the service's answers map to structs, and wraps the reading in a few
 * functions. Each Record specialization pairs JSON keys with the members they fill and says which
 * keys must be present. The read functions are templates defined here, so other code can link only
 * against the types instantiated near the end. The specializations have to stand before those
 * instantiations, because the language wants a specialization declared before its first use.
 */
#include "zub/quib/records.hpp"

#include <span>

#include "zub/json/record.hpp"
#include "zub/json/value_reader.hpp"

namespace zub::json {

using quib::Balance;
using quib::DeviceStart;
using quib::ErrorBody;
using quib::ErrorDetail;
using quib::Me;
using quib::MeLinks;
using quib::MePlan;
using quib::MeUser;
using quib::ModeInfo;

// Every record skips keys it does not have, at any depth; required fields fail
// when absent, optional ones may be left out only in the object form.
constexpr Presence Req = Presence::Required;

template <>
struct Record<DeviceStart> {
  static constexpr std::string_view name = "DeviceStart";
  static constexpr auto fields = std::make_tuple(
      field("device_code", &DeviceStart::device_code), field("user_code", &DeviceStart::user_code),
      field("verification_uri", &DeviceStart::verification_uri),
      field("verification_uri_complete", &DeviceStart::verification_uri_complete),
      field("expires_in", &DeviceStart::expires_in), field("interval", &DeviceStart::interval));
  // One flag for all six fields: an answer that lacks any of them fails as a whole. expires_in and
  // interval are counts of seconds and may take the full 64-bit range; sign_in_deadline and
  // first_poll_wait bound them later.
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<MeUser> {
  static constexpr std::string_view name = "MeUser";
  static constexpr auto fields =
      std::make_tuple(field("id", &MeUser::id), field("email", &MeUser::email), field("name", &MeUser::name));
  // Matched to the fields by position: id and email must be there, name may be absent. A new field
  // needs an entry at the same place here.
  static constexpr std::array<Presence, 3> presence = {Req, Req, Presence::Keyed};
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<MePlan> {
  static constexpr std::string_view name = "MePlan";
  static constexpr auto fields =
      std::make_tuple(field("id", &MePlan::id), field("name", &MePlan::name), field("models", &MePlan::models));
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<Balance> {
  static constexpr std::string_view name = "Balance";
  // Keys and members may differ in spelling: the JSON key periodEnd fills period_end. The order
  // matters too, because a record can also come as an array: ["pro",1,2,3] gives plan "pro" and
  // total 3.
  static constexpr auto fields =
      std::make_tuple(field("plan", &Balance::plan), field("monthly", &Balance::monthly),
                      field("topup", &Balance::topup), field("total", &Balance::total),
                      field("periodEnd", &Balance::period_end));
  // The one default of these records: an absent periodEnd is 0 (a null one fails).
  static constexpr std::array<Presence, 5> presence = {Req, Req, Req, Req, Presence::Default};
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<MeLinks> {
  static constexpr std::string_view name = "MeLinks";
  static constexpr auto fields =
      std::make_tuple(field("account", &MeLinks::account), field("pricing", &MeLinks::pricing));
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<Me> {
  static constexpr std::string_view name = "Me";
  static constexpr auto fields = std::make_tuple(field("user", &Me::user), field("plan", &Me::plan),
                                                 field("balance", &Me::balance), field("links", &Me::links));
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<ModeInfo> {
  static constexpr std::string_view name = "ModeInfo";
  static constexpr auto fields = std::make_tuple(
      field("id", &ModeInfo::id), field("name", &ModeInfo::name), field("tagline", &ModeInfo::tagline),
      field("mood", &ModeInfo::mood), field("greeting", &ModeInfo::greeting), field("examples", &ModeInfo::examples));
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

// The answer must be an object with the key modes; an empty list there is accepted.
template <>
struct Record<quib::R> {
  static constexpr std::string_view name = "R";
  static constexpr auto fields = std::make_tuple(field("modes", &quib::R::modes));
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

template <>
struct Record<ErrorDetail> {
  static constexpr std::string_view name = "ErrorDetail";
  static constexpr auto fields =
      std::make_tuple(field("code", &ErrorDetail::code), field("message", &ErrorDetail::message),
                      field("retryAfter", &ErrorDetail::retry_after));
  // retryAfter may be absent, while an error without code or message does not read as this record.
  static constexpr std::array<Presence, 3> presence = {Req, Req, Presence::Keyed};
  static constexpr Unknown unknown = Unknown::Skip;
};

// Fits answers such as {"error":{"code":"slow","message":"Wait a bit."}}. Device polls carry error
// as a plain string instead, so classify_device_poll works on a json::Value and not on this
// record.
template <>
struct Record<ErrorBody> {
  static constexpr std::string_view name = "ErrorBody";
  static constexpr auto fields = std::make_tuple(field("error", &ErrorBody::error));
  static constexpr bool required = true;
  static constexpr Unknown unknown = Unknown::Skip;
};

}  // namespace zub::json

namespace zub::quib {

template <class T>
std::expected<T, json::JsonReadError> read_quib_record(std::string_view body) {
  // The text is viewed as bytes, not copied, so body must stay alive during the call.
  return json::read_json_bytes<T>(std::as_bytes(std::span(body.data(), body.size())));
}

template <class T>
std::expected<T, json::JsonReadError> read_quib_record(json::ByteSource& body) {
  return json::read_json_stream<T>(body);
}

// A type without a line here compiles in a caller but fails to link. ErrorBody has the text form
// alone, so an error answer must be held whole in memory before it is read.
template std::expected<DeviceStart, json::JsonReadError> read_quib_record(std::string_view);
template std::expected<Me, json::JsonReadError> read_quib_record(std::string_view);
template std::expected<R, json::JsonReadError> read_quib_record(std::string_view);
template std::expected<ErrorBody, json::JsonReadError> read_quib_record(std::string_view);
template std::expected<DeviceStart, json::JsonReadError> read_quib_record(json::ByteSource&);
template std::expected<Me, json::JsonReadError> read_quib_record(json::ByteSource&);
template std::expected<R, json::JsonReadError> read_quib_record(json::ByteSource&);

// For a balance inside JSON that is already parsed, as in a chat event; its failure is a general
// Result error, not a JsonReadError.
Result<Balance> balance_from_value(const json::Value& value) { return json::from_value<Balance>(value); }

}  // namespace zub::quib
