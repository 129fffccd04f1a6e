# cmake -DINPUT=zub.js -DOUTPUT=file.cpp -P embed_script.cmake
# Writes a C++ source holding the page script's bytes for stored_web_player_script().
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
set(body "// Generated from web/zub.js by embed_script.cmake; not edited by hand.\n")
string(APPEND body "#include \"zub/export_security/web_player_script.hpp\"\n\nnamespace zub::export_security {\nnamespace {\n\n")
string(APPEND body "const unsigned char k_script[${size}] = {\n${bytes}};\n\n}  // namespace\n\n")
string(APPEND body "std::string_view stored_web_player_script() { return {reinterpret_cast<const char*>(k_script), ${size}}; }\n\n}  // namespace zub::export_security\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
