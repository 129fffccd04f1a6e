#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zub need.
# The one place the package list lives. Quiet and idempotent: nothing happens
# when every package is already installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # core libraries
  libfmt-dev libspdlog-dev libcli11-dev libtomlplusplus-dev libboost-dev libboost-stacktrace-dev
  libicu-dev libsodium-dev zlib1g-dev
  libtinygltf-dev  # glTF 2.0 and GLB model loading (zub_resource)
  libstb-dev  # image decoding for resources (stb_image)
  libwebp-dev libtiff-dev  # WebP and TIFF textures (zub_render)
  librsvg2-dev  # SVG pictures in the editor's import check and previews (zub_editor_state)
  libbullet-dev  # rigid-body physics (zub_collider)
  mesa-vulkan-drivers libvulkan-dev libvulkan-volk-dev vulkan-validationlayers glslang-tools glslc libshaderc-dev spirv-tools xvfb xauth libsdl2-dev  # Vulkan renderer (zub_graphics, zub_render)
  libimgui-dev libfreetype-dev fonts-inter fonts-jetbrains-mono  # interface painting and embedded fonts (zub_xui)
  fonts-symbola  # the editor's icons merged into its fonts, read at run time
  libsndfile1-dev  # sound decoding: WAV (PCM, ADPCM), FLAC, Ogg Vorbis, MP3 (zub_audio)
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev  # AAC in MP4, M4A and ADTS (zub_audio)
  libssl-dev  # TLS for wss:// realtime connections (Boost.Beast over OpenSSL, zub_realtime)
  libcurl4-openssl-dev  # HTTPS requests: registry, assistant, multiplayer token (zub_http)
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev lua5.4
  ffmpeg  # the audio tests encode their sound fixtures at test time
  nodejs  # checks the web player page script and runs its command-buffer reader
  x11-utils  # xwininfo, xprop: the editor's window tests read the windows' sizes and titles
  xdotool  # the editor's process tests type and click into the real window
  openbox  # a window manager for the editor's window-close tests
  libxtst-dev  # the X RECORD extension: the window-close tests see what the X server takes
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
