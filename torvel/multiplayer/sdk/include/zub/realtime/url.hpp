#pragma once
// The realtime client's addresses and token rule are the HTTP layer's own.

#include "zub/http/url.hpp"

namespace zub::realtime {

using http::check_token_transport;
using http::is_loopback_host;
using http::parse_url;
using http::percent_encode;
using http::Url;
using http::without_user_info;

}  // namespace zub::realtime
