local suffix = {"dot", "n", "e", "ne", "s", "ns", "es", "nes", "w", "nw", "ew", "new", "sw", "nsw", "esw", "full"}

local function mask(map, x, y, w, h)
  local kind = map[y + 1][x + 1]
  local m = 0
  if y > 0 and map[y][x + 1] == kind then m = m + 1 end
  if x < w - 1 and map[y + 1][x + 2] == kind then m = m + 2 end
  if y < h - 1 and map[y + 2][x + 1] == kind then m = m + 4 end
  if x > 0 and map[y + 1][x] == kind then m = m + 8 end
  return m
end

local function tile_name(map, x, y, w, h)
  return map[y + 1][x + 1] .. "_" .. suffix[mask(map, x, y, w, h) + 1]
end

local function retile(map, tiles, counts, order, x0, y0, x1, y1)
  local w = #map[1]
  local h = #map
  local y = math.max(0, y0)
  while y <= math.min(h - 1, y1) do
    local x = math.max(0, x0)
    while x <= math.min(w - 1, x1) do
      local old = tiles[y * w + x + 1]
      local name = tile_name(map, x, y, w, h)
      if name ~= old then
        if old ~= "" then counts[old] = counts[old] - 1 end
        if counts[name] then counts[name] = counts[name] + 1 else counts[name] = 1; order[#order + 1] = name end
        tiles[y * w + x + 1] = name
      end
      x = x + 1
    end
    y = y + 1
  end
end

local function run(w, h, strokes)
  local kinds = {"grass", "water", "sand", "rock"}
  local map, tiles = {}, {}
  local seed = 17
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      row[#row + 1] = kinds[(seed // 65536) % 4 + 1]
      tiles[#tiles + 1] = ""
    end
    map[#map + 1] = row
  end
  local counts, order = {}, {}
  retile(map, tiles, counts, order, 0, 0, w - 1, h - 1)
  for s = 0, strokes - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local cx = (seed // 256) % w
    seed = (seed * 1103515245 + 12345) % 2147483648
    local cy = (seed // 256) % h
    local paint = kinds[(seed // 65536) % 4 + 1]
    local r = 1 + (seed // 8192) % 3
    local y = math.max(0, cy - r)
    while y <= math.min(h - 1, cy + r) do
      local x = math.max(0, cx - r)
      while x <= math.min(w - 1, cx + r) do
        if (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r then map[y + 1][x + 1] = paint end
        x = x + 1
      end
      y = y + 1
    end
    retile(map, tiles, counts, order, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)
  end
  local check = 0
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      if tiles[y * w + x + 1] ~= tile_name(map, x, y, w, h) then check = check + 1 end
    end
  end
  for _, k in ipairs(kinds) do
    print(k .. ": " .. counts[k .. "_full"] .. " full, " .. counts[k .. "_dot"] .. " alone, " .. counts[k .. "_ns"] .. " ns")
  end
  local sum = 0
  for _, k in ipairs(order) do sum = (sum * 31 + counts[k] * #k) % 1000000007 end
  return sum * 10 + check
end
local t0 = os.clock()
local r = run(64, 48, 2500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
