#!/bin/sh
# Stands in for Blender in the tests: reads the arguments after "--" (source, manifest)
# and writes what import.py would, or misbehaves as STUB_MODE asks.
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do shift; done
shift
source="$1"
manifest="$2"
out=$(dirname "$manifest")
here=$(dirname "$0")
[ -n "$STUB_PID_FILE" ] && echo $$ > "$STUB_PID_FILE"
case "$STUB_MODE" in
  no_manifest)
    echo "Read prefs"
    echo "Error: Python: Traceback" >&2
    echo "RuntimeError: The file contains no importable mesh geometry" >&2
    echo "" >&2
    exit 0 ;;
  sleep)
    sleep 30 ;;
  flood)
    head -c 1048576 /dev/zero | tr '\0' 'e' >&2 ;;
esac
cp "$here/triangle.mesh" "$out/frame-0-0.mesh"
cp "$here/triangle.mesh" "$out/texture-0.ztex"
cat > "$manifest" <<JSON
{"materials":[{"color":[1,0.5,0.25,1],"texture":"texture-0.ztex","blended":false,"unlit":false,"cutoff":0,"roughness":0.5,"metallic":0,"emission":[0,0,0],"double_sided":false}],"frames":[["frame-0-0.mesh"]],"clips":[],"rest":0,"bounds":[[0,0,0],[1,1,0]],"warnings":["a warning"]}
JSON
echo "Blender quit"
