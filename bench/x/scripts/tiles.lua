local function start(w, h)
  local map = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      local tile = 1
      if (x * 7 + y * 13) % 29 == 0 then tile = 2 end
      if (x + y * 3) % 11 == 0 then tile = 0 end
      row[#row + 1] = tile
    end
    map[#map + 1] = row
  end
  return map
end

local function burning(map, x, y, w, h)
  local n = 0
  if x > 0 and map[y + 1][x] == 2 then n = n + 1 end
  if x < w - 1 and map[y + 1][x + 2] == 2 then n = n + 1 end
  if y > 0 and map[y][x + 1] == 2 then n = n + 1 end
  if y < h - 1 and map[y + 2][x + 1] == 2 then n = n + 1 end
  return n
end

local function step(map, w, h, turn)
  local nxt = {}
  for y = 0, h - 1 do
    local row = map[y + 1]
    local out = {}
    for x = 0, w - 1 do
      local tile = row[x + 1]
      if tile == 1 then
        if burning(map, x, y, w, h) > 0 then tile = 2 end
      elseif tile == 2 then
        tile = 3
      elseif tile == 3 then
        if (x * 3 + y * 5 + turn) % 7 == 0 then tile = 1 end
      end
      out[#out + 1] = tile
    end
    nxt[#nxt + 1] = out
  end
  return nxt
end

local function run(w, h, turns)
  local map = start(w, h)
  local burnt = 0
  for turn = 0, turns - 1 do
    local row = map[(turn * 17) % h + 1]
    local x = (turn * 31) % w
    if row[x + 1] == 1 then row[x + 1] = 2 end
    map = step(map, w, h, turn)
    for _, r in ipairs(map) do
      for _, tile in ipairs(r) do
        if tile == 2 then burnt = burnt + 1 end
      end
    end
  end
  return burnt
end
local t0 = os.clock()
local r = run(64, 64, 60)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
