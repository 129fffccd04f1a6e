#pragma once
// FFmpeg, loaded on first use: the player and the editor start without its hundred-odd
// libraries, and only a sound libsndfile cannot read brings them in.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <string>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::audio {

// Every FFmpeg function the decoder calls, with the library that holds it.
#define ZUB_FFMPEG_FUNCTIONS(X)                                                             \
  X(avutil, av_strerror)                                                                    \
  X(avutil, av_log_set_level)                                                               \
  X(avutil, av_malloc)                                                                      \
  X(avutil, av_free)                                                                        \
  X(avutil, av_freep)                                                                       \
  X(avutil, av_strdup)                                                                      \
  X(avutil, av_rescale_q)                                                                   \
  X(avutil, av_channel_layout_compare)                                                      \
  X(avutil, av_channel_layout_copy)                                                         \
  X(avutil, av_channel_layout_default)                                                      \
  X(avutil, av_channel_layout_uninit)                                                       \
  X(avutil, av_frame_alloc)                                                                 \
  X(avutil, av_frame_free)                                                                  \
  X(avutil, av_frame_unref)                                                                 \
  X(swresample, swr_alloc_set_opts2)                                                        \
  X(swresample, swr_init)                                                                   \
  X(swresample, swr_convert)                                                                \
  X(swresample, swr_free)                                                                   \
  X(avcodec, av_packet_alloc)                                                               \
  X(avcodec, av_packet_free)                                                                \
  X(avcodec, av_packet_unref)                                                               \
  X(avcodec, avcodec_find_decoder)                                                          \
  X(avcodec, avcodec_get_name)                                                              \
  X(avcodec, avcodec_alloc_context3)                                                        \
  X(avcodec, avcodec_parameters_to_context)                                                 \
  X(avcodec, avcodec_open2)                                                                 \
  X(avcodec, avcodec_send_packet)                                                           \
  X(avcodec, avcodec_receive_frame)                                                         \
  X(avcodec, avcodec_free_context)                                                          \
  X(avformat, avio_alloc_context)                                                           \
  X(avformat, avio_context_free)                                                            \
  X(avformat, avformat_alloc_context)                                                       \
  X(avformat, avformat_open_input)                                                          \
  X(avformat, avformat_find_stream_info)                                                    \
  X(avformat, av_read_frame)                                                                \
  X(avformat, avformat_close_input)

struct Ffmpeg {
#define ZUB_FFMPEG_SLOT(lib, fn) decltype(&::fn) fn = nullptr;
  ZUB_FFMPEG_FUNCTIONS(ZUB_FFMPEG_SLOT)
#undef ZUB_FFMPEG_SLOT
};

// The libraries of the FFmpeg the engine was built with (their sonames come from the
// headers' major versions), loaded and resolved once, with FFmpeg's log silenced. An
// error names the library that would not load or the function it lacks.
Result<const Ffmpeg*> ffmpeg();

// Tests: load `library` ("avutil", "swresample", "avcodec" or "avformat") from `soname`
// instead; an empty soname restores the real one. While a library is swapped every call
// of ffmpeg() loads afresh, so an earlier load does not hide the swap.
void swap_ffmpeg_library_for_test(std::string_view library, std::string soname);

}  // namespace zub::audio
