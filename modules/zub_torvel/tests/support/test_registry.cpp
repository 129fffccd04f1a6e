/*
 * Serves an in-memory catalogue over the test HTTP server. The two listings are built from the
 * member vectors when a request comes in, while release lists, download links and packages are
 * fixed replies that each publish call registers. A client goes from a listing to a release list,
 * then to a link reply, and from the URL in that to the package bytes. Ids and versions are
 * percent-encoded wherever they become part of a path.
 */
#include "test_registry.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "zub/http/url.hpp"
#include "zub/json/writer.hpp"

namespace zub::torvel::test {

namespace {

template <class R>
std::string record_json(const R& record) {
  json::Writer w(json::Layout::Compact);
  json::write_record(w, record);
  // Errors gather in the writer, so one check after the whole record is enough.
  if (w.failed()) throw std::runtime_error("test registry: " + w.error().chain());
  return w.take();
}

http::test::Reply json_reply(std::string body) {
  http::test::Reply reply;
  reply.body = std::move(body);
  reply.headers = {{"content-type", "application/json"}};
  return reply;
}

// The first and only page of a listing.
template <class P, class T>
P one_page(std::vector<T> P::*items, const std::vector<T>& all) {
  // The member pointer picks which vector of the page to fill, which lets Torvels and Hooks share
  // this function. The total equals the number of items, so a client has no second page to ask
  // for.
  P page;
  page.*items = all;
  page.total = std::uint32_t(all.size());
  page.page = 1;
  page.per_page = 50;
  return page;
}

}  // namespace

TestRegistry::TestRegistry() { serve_lists(); }

std::string TestRegistry::base() const { return server_.url("/api/v1"); }

// The path starts at the server's root, not below "/api/v1"; the link reply turns it into a full
// URL.
std::string TestRegistry::package_path(std::string_view id, std::string_view version) const {
  return fmt::format("/packages/{}/{}.tar.gz", http::percent_encode(id), http::percent_encode(version));
}

std::string TestRegistry::page_json(const Page& page) { return record_json(page); }

std::string TestRegistry::hook_page_json(const HookPage& page) { return record_json(page); }

std::string TestRegistry::releases_json(const std::vector<Release>& releases) {
  std::string out = "{\"releases\":[";
  for (std::size_t i = 0; i < releases.size(); ++i) {
    const Release& r = releases[i];
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("version");
    w.string(r.summary.version);
    w.key("channel");
    w.string(r.summary.channel);
    w.key("zub");
    w.string(r.summary.zub);
    w.key("platforms");
    w.begin_array();
    for (const auto& p : r.summary.platforms) w.string(p);
    w.end_array();
    w.key("published_at");
    w.i64(r.summary.published_at);
    w.key("yanked");
    w.boolean(r.summary.yanked);
    w.end_object();
    std::string entry = w.take();
    std::string release;
    if (auto ok = write_release_manifest_json(release, r.release); !ok)
      throw std::runtime_error("test registry: " + ok.error().chain());
    // The entry ends in "}", so inserting before its last character adds a member:
    // {"yanked":false} would become {"yanked":false,"release":{...}}. The leading comma is valid
    // because the entry already has keys.
    entry.insert(entry.size() - 1, ",\"release\":" + release);
    if (i) out += ',';
    out += entry;
  }
  return out + "]}";
}

std::string TestRegistry::link_json(std::string_view url, std::uint64_t size) {
  json::Writer w(json::Layout::Compact);
  w.begin_object();
  w.key("url");
  w.string(url);
  w.key("size");
  w.u64(size);
  w.end_object();
  return w.take();
}

void TestRegistry::serve_lists() {
  // The handler reads torvels_ through this at each request, so later publishes show up without a
  // new route. The registry must therefore stay at the same address while it serves.
  server_.route("GET", "/api/v1/torvels", [this](const http::test::ServedRequest&) {
    return json_reply(page_json(one_page(&Page::torvels, torvels_)));
  });
  server_.route("GET", "/api/v1/hook", [this](const http::test::ServedRequest&) {
    return json_reply(hook_page_json(one_page(&HookPage::hooks, hooks_)));
  });
}

void TestRegistry::publish_hook(Hook hook, std::string_view release_json, std::string package) {
  if (!hook.latest) throw std::runtime_error(fmt::format("test registry: Hook {} has no version", hook.id));
  std::string entry = record_json(*hook.latest);
  entry.insert(entry.size() - 1, fmt::format(",\"release\":{}", release_json));
  const std::string id = http::percent_encode(hook.id), version = http::percent_encode(hook.latest->version);
  // The versions list is written from this one version, and the listing below likewise drops an
  // older entry with the same id before adding the new one. Publishing a Hook again replaces it.
  server_.serve("GET", fmt::format("/api/v1/hook/{}/versions", id), json_reply("{\"releases\":[" + entry + "]}"));
  serve_download(fmt::format("/hook/{}/versions/{}/download", id, version),
                 fmt::format("/packages/hook/{}/{}.tar.gz", id, version), std::move(package));
  hook.release_count = 1;
  std::erase_if(hooks_, [&](const Hook& h) { return h.id == hook.id; });
  hooks_.push_back(std::move(hook));
}

void TestRegistry::serve_download(std::string_view link_path, std::string package_path, std::string package) {
  http::test::Reply link;
  // Size and path are read here, before both strings are moved from further down.
  link.body = link_json(server_.url(package_path), package.size());
  link.headers = {{"content-type", "application/json"}};
  server_.serve("GET", "/api/v1" + std::string(link_path), link);
  http::test::Reply bytes;
  bytes.shared_body = std::make_shared<const std::string>(std::move(package));
  bytes.headers = {{"content-type", "application/gzip"}};
  server_.serve("GET", std::move(package_path), bytes);
}

// The reference points into a vector, so it is good only until the next publish, which may move or
// change the entries.
const Torvel& TestRegistry::torvel(std::string_view id) const {
  for (const Torvel& t : torvels_)
    if (t.id == id) return t;
  throw std::runtime_error(fmt::format("test registry: no Torvel {}", id));
}

void TestRegistry::publish_torvel(const ReleaseManifest& release, std::string package, std::vector<PublisherKey> keys) {
  const Info& info = release.manifest.torvel;
  Torvel t;
  t.id = info.id;
  t.name = info.name;
  t.description = info.description;
  t.publisher.id = info.publisher;
  t.publisher.name = info.publisher;
  t.publisher.keys = std::move(keys);
  publish_torvel_as(std::move(t), release, std::move(package));
}

void TestRegistry::publish_torvel_as(Torvel listed, const ReleaseManifest& release, std::string package) {
  const Info& info = release.manifest.torvel;
  Release entry;
  entry.release = release;
  entry.summary.version = info.version;
  entry.summary.channel = info.channel;
  entry.summary.zub = info.zub;
  entry.summary.platforms = info.platforms;

  // Copied because listed may be moved into the vector before its id is needed again.
  const std::string listed_id = listed.id;
  bool known = false;
  for (Torvel& t : torvels_) known = known || t.id == listed_id;
  // On a later release the passed entry is dropped, keys and publisher included; the first one
  // stays in the listing.
  if (!known) torvels_.push_back(std::move(listed));
  for (Torvel& t : torvels_)
    if (t.id == listed_id) {
      // Latest means published last, not the highest version: after 2.0.0 and then 1.0.0 it is
      // 1.0.0.
      t.latest = entry.summary;
      ++t.release_count;
    }
  // Releases are filed under the listed id, which may differ from the id in the manifest. The
  // whole list is rendered again on each publish, so the fixed reply holds the earlier releases
  // too.
  auto& list = releases_[listed_id];
  list.push_back(entry);

  std::string id = http::percent_encode(listed_id), version = http::percent_encode(info.version);
  http::test::Reply releases;
  releases.body = releases_json(list);
  releases.headers = {{"content-type", "application/json"}};
  server_.serve("GET", fmt::format("/api/v1/torvels/{}/releases", id), releases);

  serve_download(fmt::format("/torvels/{}/releases/{}/download", id, version), package_path(listed_id, info.version),
                 std::move(package));
}

}  // namespace zub::torvel::test
