#pragma once
// A Torvel registry for tests, on a loopback TestServer: the tests publish Torvels and
// their releases (signed with keys they made) and the server answers the listing,
// releases, download-link and package requests the way the registry does. Every
// request is recorded by the server (server().requests()).
//
//   TestRegistry registry;
//   auto key = make_test_key("k1");
//   registry.publish_torvel(make_release("acme.fx", "1.0.0", package, &key), package, {key.publisher_key()});
//   auto client = torvel_http_agent(registry.base(), std::nullopt);

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "package_writer.hpp"
#include "test_server.hpp"
#include "zub/torvel/registry.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel::test {

class TestRegistry {
 public:
  TestRegistry();

  http::test::TestServer& server() { return server_; }
  // "http://127.0.0.1:PORT/api/v1"
  std::string base() const;
  // Where the package of a release is served ("/packages/{id}/{version}.tar.gz").
  std::string package_path(std::string_view id, std::string_view version) const;

  // Adds the release to the Torvel's release list (making the Torvel, whose publisher
  // has `keys`, on its first release), its download link and its package.
  void publish_torvel(const ReleaseManifest& release, std::string package, std::vector<PublisherKey> keys = {});
  // The same under a listing entry of the test's own (its id, name and publisher with
  // keys) on its first release, whatever the release's manifest names.
  void publish_torvel_as(Torvel listed, const ReleaseManifest& release, std::string package);
  // A download link at `link_path` (below the base, e.g. "/hook/steam/versions/1.0.0/download")
  // naming `package`, which is served at `package_path`.
  void serve_download(std::string_view link_path, std::string package_path, std::string package);
  // Adds a Hook to the Hook catalogue ("/hook", any query) with one version whose summary
  // is `hook.latest` and whose release record ("manifest" and "package") is `release_json`;
  // the versions list, the download link and the package are served beside it.
  void publish_hook(Hook hook, std::string_view release_json, std::string package);

  // The listing entry of a published Torvel.
  const Torvel& torvel(std::string_view id) const;

  // JSON of the registry's records, as served.
  static std::string page_json(const Page& page);
  static std::string releases_json(const std::vector<Release>& releases);
  static std::string link_json(std::string_view url, std::uint64_t size);
  static std::string hook_page_json(const HookPage& page);

 private:
  void serve_lists();

  http::test::TestServer server_;
  std::vector<Torvel> torvels_;
  std::vector<Hook> hooks_;
  std::map<std::string, std::vector<Release>, std::less<>> releases_;
};

}  // namespace zub::torvel::test
