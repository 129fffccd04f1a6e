#pragma once
// The editor's channels are the core's.

#include "zub/core/channel.hpp"

namespace zub::editor {

using core::make_channel;
using core::Receiver;
using core::RecvStatus;
using core::Sender;

}  // namespace zub::editor
