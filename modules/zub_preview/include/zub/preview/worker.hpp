#pragma once
// One short-lived "zub-asset-preview" thread per opened asset: it builds one record
// and sends it over a channel with room for one message. A receiver dropped meanwhile
// (another asset opened, the view closed) makes the send fail and the record is lost.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zub/core/channel.hpp"
#include "zub/core/thread.hpp"
#include "zub/resource/resources.hpp"

namespace zub::preview {

using core::make_channel;
using core::Receiver;
using core::RecvStatus;
using core::Sender;

// One asset preview: moved into its thread, which sends a single record.
template <class Record>
struct AssetPreviewJob {
  Sender<Record> outcome;
  resource::Resources resources;
  std::string path;
};

// The builder may look at the sender to stop work nobody waits for any more.
template <class Record>
using BuildPreviewFn = std::function<Record(const resource::Resources&, std::string_view)>;

// Body of a preview thread: a receiver that went away meanwhile just drops the record.
template <class Record>
void preview_worker(AssetPreviewJob<Record> job, const BuildPreviewFn<Record>& build) {
  job.outcome.send(build(job.resources, job.path));
}

// Starts the "zub-asset-preview" thread; the receiving end of its capacity-1 channel.
template <class Record>
Result<Receiver<Record>> spawn_asset_preview_worker(resource::Resources resources, std::string path,
                                                    BuildPreviewFn<Record> build) {
  auto [tx, rx] = make_channel<Record>(1);
  auto job = std::make_shared<AssetPreviewJob<Record>>(
      AssetPreviewJob<Record>{std::move(tx), std::move(resources), std::move(path)});
  auto started = core::spawn_named_thread("zub-asset-preview", [job, build = std::move(build)]() mutable {
    // Owned by this frame, so the channel closes when the body ends, also by an exception.
    AssetPreviewJob<Record> mine = std::move(*job);
    job.reset();
    preview_worker(std::move(mine), build);
  });
  if (!started) return std::unexpected(started.error());
  return std::move(rx);
}

}  // namespace zub::preview
