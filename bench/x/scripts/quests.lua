local flagNames = {"metKing", "hasSword", "hasMap", "dragonSeen", "dragonSlain", "villageSaved", "gateOpen", "keyFound", "bridgeBroken", "princeFreed"}

local function status(f)
  if f.dragonSlain and f.villageSaved then return "done" end
  if f.bridgeBroken and not f.hasMap then return "failed" end
  if f.metKing and (f.hasSword or f.keyFound) then return "open" end
  return "hidden"
end

local function run(events)
  local flags = {metKing = false, hasSword = false, hasMap = false, dragonSeen = false, dragonSlain = false,
                 villageSaved = false, gateOpen = false, keyFound = false, bridgeBroken = false, princeFreed = false}
  local done, failed, open = 0, 0, 0
  local seed = 3
  local e = 0
  while e < events do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local name = flagNames[seed % 10 + 1]
    flags[name] = (seed // 16) % 3 ~= 0
    if flags.gateOpen and flags.keyFound then flags.princeFreed = true end
    if e % 4 == 0 then
      local s = status(flags)
      if s == "done" then done = done + 1 elseif s == "failed" then failed = failed + 1 elseif s == "open" then open = open + 1 end
    end
    e = e + 1
  end
  local set = 0
  for _, v in pairs(flags) do
    if v then set = set + 1 end
  end
  return done * 1000000 + failed * 1000 + open + set
end
local t0 = os.clock()
local r = run(500000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
