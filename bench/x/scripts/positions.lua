local function count(text, wanted)
  local found = 0
  local i = 1
  local n = #text
  while i <= n do
    if text:sub(i, i) == wanted then found = found + 1 end
    i = i + 1
  end
  return found
end
local text = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. 0123456789 How vexingly quick daft (ok)"
for _ = 1, 10 do text = text .. text end
local t0 = os.clock()
local r = #text .. " " .. count(text, "o") .. " " .. count(text, "q")
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
