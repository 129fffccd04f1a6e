#!/bin/sh
# Stands in for FFmpeg in the video tests: writes STUB_FRAMES copies of the JPEG
# STUB_FRAME (or, when asked for s16le sound, the bytes of STUB_PCM) and exits with
# STUB_EXIT; STUB_MODE=forever keeps writing until killed.
audio=no
for a in "$@"; do [ "$a" = "s16le" ] && audio=yes; done
if [ "$audio" = yes ]; then
  [ -n "$STUB_AUDIO_PID_FILE" ] && echo $$ > "$STUB_AUDIO_PID_FILE"
  [ -n "$STUB_PCM" ] && cat "$STUB_PCM"
  [ "$STUB_MODE" = forever ] && while :; do sleep 1; done
  exit 0
fi
[ -n "$STUB_PID_FILE" ] && echo $$ > "$STUB_PID_FILE"
i=0
while [ "$i" -lt "${STUB_FRAMES:-1}" ]; do cat "$STUB_FRAME"; i=$((i + 1)); done
[ "$STUB_MODE" = forever ] && while :; do cat "$STUB_FRAME"; sleep 0.05; done
exit "${STUB_EXIT:-0}"
