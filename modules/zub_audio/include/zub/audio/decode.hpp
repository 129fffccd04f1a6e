#pragma once
// Sound file decoding: the whole file, in memory, to stereo f32 frames. WAV (PCM and
// ADPCM), FLAC, Ogg Vorbis and MP3 go through libsndfile; AAC in MP4, M4A or ADTS
// through FFmpeg, whose libraries are opened by the first sound that needs them. The
// content decides the format; the extension is only a hint.

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "zub/audio/sound.hpp"
#include "zub/core/error.hpp"

namespace zub::audio {

// Decoded frames take 8 bytes each: 1 GiB holds about 46 minutes of 48 kHz sound.
inline constexpr std::uint64_t kDefaultMaxDecodedBytes = std::uint64_t{1} << 30;

// The message of a sound refused for its decoded size.
std::string decoded_size_refusal(std::uint64_t limit);

// Every frame of the first audio track, left/right (mono doubled, channels after the
// second dropped), with the rate of the last decoded block. A sound whose frames
// would take more than `max_decoded_bytes` is refused, and the frames held while
// decoding never take more, whatever length the file states (or does not).
// Failures: "unsupported or damaged sound file", "the file has no audio",
// "unsupported audio codec", "decoding the sound file", "reading the sound file",
// "the sound file is empty", "the decoded sound is larger than the limit of {} bytes"
// (an FFmpeg library that will not load, or lacks a function, is named in the cause of
// "unsupported or damaged sound file" for what libsndfile cannot read) and, once
// `stop` is asked for, "decoding was stopped" (checked between blocks).
Result<Sound> decode_sound_file(std::span<const std::uint8_t> bytes, std::string_view extension,
                                std::uint64_t max_decoded_bytes = kDefaultMaxDecodedBytes,
                                std::stop_token stop = {});

}  // namespace zub::audio
