/*
 * Holds the export cards that come with the program as TOML text compiled into the binary, so
 * listing them needs no file access. Each text is a raw string constant, the constants are
 * gathered in one array, and a single function hands that array out as a read-only view. Nothing
 * here parses or checks a text, so a mistake in the TOML compiles and shows up when a reader takes
 * the text. There is no mutable state and no order of calls to keep.
 */
#include "zub/editor/hook_host/hook_registry.hpp"

namespace zub::editor {

namespace {

// Each card is a hook.toml text, read with the same reader as a Hook folder's.
constexpr std::string_view card_1 = R"toml(# Built-in export card: Linux.
id = "linux"
name = "Linux"
icon = "🐧"
group = "desktop"
access = "open"
summary = "A folder with the game and its executable. Runs on most 64-bit Linux desktops with Vulkan."
)toml";

// The icon is a non-ASCII character written straight into the literal, and TOML has to be UTF-8,
// so the source must be saved and compiled as UTF-8. Here "⊞" takes three bytes, which count
// towards the size of the view.
constexpr std::string_view card_2 = R"toml(# Built-in export card: Windows.
id = "windows"
name = "Windows"
icon = "⊞"
group = "desktop"
access = "open"
summary = "A folder with Game.exe and the game files. Runs on Windows 10 and 11 with Vulkan."
)toml";

// The id "mac" is also a value in the Steam card's builds list, while that card's platforms list
// says "macos". The two spellings belong to different keys and are not interchangeable.
constexpr std::string_view card_3 = R"toml(# Built-in export card: Mac.
id = "mac"
name = "Mac"
icon = "⌘"
group = "desktop"
access = "open"
summary = "A .app bundle (Vulkan through MoltenVK, included). Runs on macOS 12 or newer."
)toml";

// Key order matters in this text: TOML gives every key after a table header to that table, so
// top-level keys such as config_schema must stay above the first [[permissions]]. Each [[...]]
// header appends one entry, so the four publishing actions form one array in file order. The zub
// range takes 0.1.4 and 0.1.9 but not 0.2.0. The value of builds_setting has the "section.name"
// form that lookup_hook_setting splits at the first '.', giving section "platforms" and name
// "targets".
constexpr std::string_view card_4 = R"toml(# Built-in export card: Steam.
id = "steam"
name = "Steam"
icon = "♨"
group = "desktop"
access = "request"
summary = "Steam games are Zub's Windows, Mac and Linux builds, uploaded with Steamworks (SteamPipe)."
request_url = "https://partner.steamgames.com/"
request_label = "Join Steamworks"
requirements = ["A Steamworks partner account (one-time app fee per game)", "Your Windows, Mac or Linux export from Zub", "SteamPipe (Steamworks SDK) to upload builds"]
schema = 1
version = "0.1.4"
zub = ">=0.1.4, <0.2.0"
hook_manager = ">=0.1.4"
category = "game-platforms"
platforms = ["windows", "linux", "macos"]
architectures = ["x86_64", "aarch64"]
config_schema = "schemas/config.toml"

[[permissions]]
id = "project.read"
reason = "Reads your project's title and the store artwork you point it to"

[[permissions]]
id = "process.spawn"
reason = "Runs your own SteamCMD to preview and upload builds"

[[permissions]]
id = "network.client"
reason = "SteamCMD connects to Steam when you preview or upload"

[[permissions]]
id = "credentials.platform"
reason = "Uses SteamCMD's own saved sign-in; Zub never sees your password"

[[optional_dependencies]]
id = "steamcmd"
description = "SteamCMD (in the Steamworks SDK's tools/ContentBuilder, or Valve's SteamCMD download)"
url = "https://partner.steamgames.com/doc/sdk/uploading"

[capabilities.authentication]
quib = true
platform_identity = true
publishing = true

[capabilities.export]
targets = ["steam"]
formats = ["steampipe"]

[[capabilities.publishing.actions]]
id = "prepare-store"
mode = "local-preparation"
description = "Check your store text and artwork against Steam's published requirements."

[[capabilities.publishing.actions]]
id = "validate-build"
mode = "official-command"
description = "Preview a SteamPipe build with your SteamCMD (nothing is uploaded)."

[[capabilities.publishing.actions]]
id = "upload-build"
mode = "official-command"
description = "Upload an authorized build with your SteamCMD."

[[capabilities.publishing.actions]]
id = "release"
mode = "guided-action"
description = "Store submission, review and release in Steamworks."

[export]
command = "bin/{target}/zub-hook-steam"
protocol = 1
builds = ["windows", "linux", "mac"]
builds_setting = "platforms.targets"
)toml";

// Id and group are both "web" but are separate keys; this is the only card in its group.
constexpr std::string_view card_5 = R"toml(# Built-in export card: Web.
id = "web"
name = "Web"
icon = "🌐"
group = "web"
access = "open"
summary = "A web page (WebGPU) for any web host or itch.io."
)toml";

// The toml delimiter of the raw string is needed here: "(planned)" followed by a quote contains
// the two characters that would end a plain R"(...)" literal in the middle of the requirements.
constexpr std::string_view card_6 = R"toml(# Built-in export card: Android.
id = "android"
name = "Android"
icon = "◈"
group = "mobile"
access = "planned"
summary = "Coming later: needs touch input and an Android app package step."
request_url = "https://play.google.com/console/"
request_label = "Google Play Console"
requirements = ["Touch input in Zub (planned)", "Android NDK and an APK/AAB packaging step (planned)", "A Google Play developer account to publish"]
)toml";

// Like the Android card, this one has no [export] table and so names no command to run; the
// request link and the requirements are all it offers beyond the description.
constexpr std::string_view card_7 = R"toml(# Built-in export card: iOS.
id = "ios"
name = "iOS"
icon = "📱"
group = "mobile"
access = "planned"
summary = "Coming later: needs touch input and an Xcode app package step."
request_url = "https://developer.apple.com/programs/"
request_label = "Apple Developer Program"
requirements = ["Touch input in Zub (planned)", "A Mac with Xcode to sign and package the app", "Apple Developer Program membership to publish"]
)toml";

// The [export] block at the end is commented out inside the TOML, so a parser sees a card without
// an exporter. Access "request" alone does not tell this, as the Steam card has the same access
// and does name a command.
constexpr std::string_view card_8 = R"toml(# Built-in export card: Xbox.
id = "xbox"
name = "Xbox"
icon = "🎮"
group = "console"
access = "request"
summary = "Xbox builds need Microsoft's licensed GDK and an approved developer account."
request_url = "https://www.xbox.com/en-US/developers/id"
request_label = "Apply to ID@Xbox"
requirements = ["Approval from Microsoft (ID@Xbox or a publisher)", "The Microsoft GDK and Xbox development hardware", "The Zub Xbox hook, installed into hook/xbox"]

# A licensed Hook installed beside the editor into hook/xbox adds its exporter:
#
# [export]
# command = "export"
# args = ["--project", "{project}", "--out", "{out}", "--title", "{title}", "--build-id", "{build_id}"]
)toml";

// The id "ps5" appears again in the folder hook/ps5, both in the requirements shown to the user
// and in the TOML comment, so a changed id has to be changed in all of these places.
constexpr std::string_view card_9 = R"toml(# Built-in export card: PlayStation 5.
id = "ps5"
name = "PlayStation 5"
icon = "🎮"
group = "console"
access = "request"
summary = "PlayStation builds need Sony's licensed SDK and an approved PlayStation Partners account."
request_url = "https://partners.playstation.net/"
request_label = "Apply to PlayStation Partners"
requirements = ["Approval from Sony Interactive Entertainment", "The PS5 SDK and PS5 development hardware", "The Zub PS5 hook, installed into hook/ps5"]

# A licensed Hook installed beside the editor into hook/ps5 adds its exporter:
#
# [export]
# command = "export"
# args = ["--project", "{project}", "--out", "{out}", "--title", "{title}", "--build-id", "{build_id}"]
)toml";

// The request link, its label and the summary are the same as in the PlayStation 5 card but are
// stored twice, so a change to one of them belongs in both texts.
constexpr std::string_view card_10 = R"toml(# Built-in export card: PlayStation 4.
id = "ps4"
name = "PlayStation 4"
icon = "🎮"
group = "console"
access = "request"
summary = "PlayStation builds need Sony's licensed SDK and an approved PlayStation Partners account."
request_url = "https://partners.playstation.net/"
request_label = "Apply to PlayStation Partners"
requirements = ["Approval from Sony Interactive Entertainment", "The PS4 SDK and PS4 development hardware", "The Zub PS4 hook, installed into hook/ps4"]

# A licensed Hook installed beside the editor into hook/ps4 adds its exporter:
#
# [export]
# command = "export"
# args = ["--project", "{project}", "--out", "{out}", "--title", "{title}", "--build-id", "{build_id}"]
)toml";

// In the sample args each flag and its placeholder are separate strings, eight in all for four
// pairs.
constexpr std::string_view card_11 = R"toml(# Built-in export card: Nintendo Switch.
id = "switch"
name = "Nintendo Switch"
icon = "🎮"
group = "console"
access = "request"
summary = "Switch builds need Nintendo's licensed SDK and an approved Nintendo Developer Portal account."
request_url = "https://developer.nintendo.com/"
request_label = "Apply on the Nintendo Developer Portal"
requirements = ["Approval from Nintendo", "The Nintendo SDK and development hardware", "The Zub Switch hook, installed into hook/switch"]

# A licensed Hook installed beside the editor into hook/switch adds its exporter:
#
# [export]
# command = "export"
# args = ["--project", "{project}", "--out", "{out}", "--title", "{title}", "--build-id", "{build_id}"]
)toml";

// A new card must be added here by hand, or it never leaves this file. The order is the one
// callers receive, and it keeps the groups together: four desktop cards, one web, two mobile, four
// console. The array holds views, so the texts are not copied.
constexpr std::string_view cards[] = {card_1, card_2, card_3, card_4, card_5, card_6, card_7, card_8, card_9, card_10, card_11};

}  // namespace

// The array and the literals behind it have static storage, so the span and its views stay valid
// for the whole run and callers need not copy them. Each call returns the same view without
// allocating, and it can be called from several threads because the data is constant.
std::span<const std::string_view> built_in_hook_texts() { return cards; }

}  // namespace zub::editor
